// A question with an empty default whose answer is read as a menu letter or
// a number; the end of standard input is told apart from an empty answer.
#pragma once

#include <optional>
#include <string>

namespace console {

// The answer; none at the end of input with nothing typed, so that a menu
// can take its exit answer instead of asking for ever.
std::optional<std::string> ask(const char *prompt, const char *def = "", bool password = false);

// True at the end of standard input.
bool input_ended();

// Writes text and the CR LF line end.
void line(const char *text);

}  // namespace console
