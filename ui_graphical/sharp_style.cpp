/*
 * Replaces the four message-box standard icons with the module's own PNG pair and leaves every
 * other icon to the proxied style.
 */
#include "sharp_style.h"

#include <QIcon>

namespace gui {

QIcon SharpIconStyle::standardIcon(StandardPixmap which, const QStyleOption *option,
                                   const QWidget *widget) const {
  const char *name = nullptr;
  switch (which) {
    case SP_MessageBoxInformation: name = "box_information"; break;
    case SP_MessageBoxQuestion: name = "box_question"; break;
    case SP_MessageBoxWarning: name = "box_warning"; break;
    case SP_MessageBoxCritical: name = "box_critical"; break;
    default: return QProxyStyle::standardIcon(which, option, widget);
  }
  QIcon icon;
  // Registering the 64-pixel file lets QIcon use it where 32 pixels are drawn on a doubled screen.
  icon.addFile(QString(":/%1.png").arg(name), QSize(32, 32));
  icon.addFile(QString(":/%1@2x.png").arg(name), QSize(64, 64));
  return icon;
}

}  // namespace gui
