// A question asked through the engine's text entry, its answer told apart
// from the end of standard input.
#pragma once

#include <optional>
#include <string>

namespace console {

// The answer (the default for an empty one); none at the end of input, so
// that a menu takes its exit answer and any other prompt cancels instead of
// asking again.
std::optional<std::string> ask(const char *prompt, const char *def = "", bool password = false);

// Writes text and the LF line end.
void line(const char *text);

}  // namespace console
