// Questions on top of the text entry box.
#include "console_ask.h"

#include <cstdio>
#include <cstdlib>

#include "console_private.h"
#include "i_gui.h"

namespace console {

std::optional<std::string> ask(const char *prompt, const char *def, bool password) {
  // Through the engine's wrapper, as the engine's own questions go.
  char *answer = i_textentry_box(prompt, def, password ? 1 : 0, 0);
  if (!answer) return std::nullopt;
  std::string text = answer;
  std::free(answer);
  // The text entry answers the default at the end of input; that is no answer.
  if (input_ended()) return std::nullopt;
  return text;
}

void line(const char *text) {
  put(text);
  std::fputs("\n", stdout);
}

}  // namespace console
