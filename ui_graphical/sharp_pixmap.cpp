/*
 * Loads the best "@Nx" file for the ratio and tags the pixmap with that file's own ratio.
 */
#include "sharp_pixmap.h"

#include <QIcon>

namespace gui {

QPixmap sharp_pixmap(const QString &name, qreal ratio) {
  qreal source_ratio = 1.0;
  QPixmap pixmap(qt_findAtNxFile(name, ratio, &source_ratio));
  pixmap.setDevicePixelRatio(source_ratio);
  return pixmap;
}

}  // namespace gui
