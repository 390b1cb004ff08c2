/*
 * Converts engine C strings to and from QString as UTF-8; to_engine's copy needs free.
 */
#include "text.h"

#include <cstring>

namespace gui {

QString from_engine(const char *text) {
  return text ? QString::fromUtf8(text) : QString();
}

char *to_engine(const QString &text) {
  return strdup(text.toUtf8().constData());
}

}  // namespace gui
