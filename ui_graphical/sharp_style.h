// The application's style with the message boxes' icons drawn by the module
// at both pixel ratios: the style's own are single small images that a
// screen doubling its pixels shows blurred.
#pragma once

#include <QProxyStyle>

namespace gui {

class SharpIconStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  QIcon standardIcon(StandardPixmap which, const QStyleOption *option = nullptr,
                     const QWidget *widget = nullptr) const override;
};

}  // namespace gui
