// The module's images at the pixel ratio of the screen: where the screen
// doubles every pixel, the image drawn at twice its size, so that it is not
// scaled up and blurred.
#pragma once

#include <QPixmap>
#include <QString>

namespace gui {

// The image `name` (":/x.png") for a device of this pixel ratio: the best
// "@Nx" image beside it that exists, with its ratio set, else `name` itself.
QPixmap sharp_pixmap(const QString &name, qreal ratio);

}  // namespace gui
