// Texts crossing the C boundary travel as UTF-8, so names outside ASCII
// survive the trip both ways.
#pragma once

#include <QString>

namespace gui {

// A NULL text is an empty one.
QString from_engine(const char *text);

// A malloc'ed copy for the engine to free; NULL only when memory runs out.
char *to_engine(const QString &text);

}  // namespace gui
