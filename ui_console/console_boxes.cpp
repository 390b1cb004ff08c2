// The console's boxes and prompts: message, yes/no, text entry, directory and
// file prompts, agreement and readme.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console_private.h"
#include "i_gui.h"
#include "installer_common.h"
#include "platform/printable_text.h"

namespace {

constexpr std::size_t kAnswerSize = 1024;
// The longest answers, line end not counted.
constexpr std::size_t kAnswerLine = kAnswerSize - 2;
constexpr std::size_t kYesNoLine = 98;
constexpr std::size_t kEnterLine = 99;
constexpr const char *kSource = "../common/c/installer/console_gui";

bool same_letter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool starts_with_label(const char *answer, const char *label) {
  return strncasecmp(answer, label, std::strlen(label)) == 0;
}

// 0 for the no label, 1 for the yes label, -1 for neither; no is tested first.
int decide(const char *answer, const char *yes, const char *no) {
  if (!same_letter(yes[0], no[0])) {
    if (same_letter(answer[0], no[0])) return 0;
    if (same_letter(answer[0], yes[0])) return 1;
    return -1;
  }
  if (starts_with_label(answer, no)) return 0;
  if (starts_with_label(answer, yes)) return 1;
  return -1;
}

void strip_line_end(char *text) {
  std::size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) text[--n] = '\0';
}

// What the brackets show: a stored password is never printed, and a default
// from outside (a package's install path) shows its control characters and
// stray bytes as '?'.
std::string shown_default(const char *def, int password) {
  if (password && def && *def) return "********";
  return korvane::printable(def ? def : "", false, true);
}

using Exists = int (*)(const char *);

// The directory and file prompts. The end of input is no answer (NULL): an
// install path must not be taken from a default nobody confirmed, and an
// offline directory must not be asked for ever.
char *ask_path(const char *prompt, const char *def, int must_exist, Exists exists) {
  for (;;) {
    char *answer = console_textentry_box(prompt, def, 0, 0);
    if (!answer) return nullptr;
    if (console::input_ended()) {
      std::free(answer);
      return nullptr;
    }
    if (!must_exist || exists(answer)) return answer;
    std::printf("%s does not exist\r\n", answer);
    std::free(answer);
  }
}

}  // namespace

extern "C" {

int console_message_box(const char *text) {
  std::printf("\r\n\r\n");
  console::put(text);
  std::printf("\r\nPress enter to continue...\r\n");
  console::read_line(kEnterLine);
  console::forget_statusbar();
  return 1;
}

int console_yesno_box(const char *text, const char *yes, const char *no) {
  if (!yes) yes = "Yes";
  if (!no) no = "No";
  int answer = -1;
  while (answer < 0) {
    std::printf("\r\n\r\n");
    console::put(text);
    std::printf("\r\n? [%s|%s] :", yes, no);
    const console::Line line = console::read_line(kYesNoLine);
    if (line.ended) {
      answer = 0;  // the no label: nothing is done that nobody confirmed
      break;
    }
    if (!line.too_long) answer = decide(line.text.c_str(), yes, no);
    if (answer < 0) std::printf("invalid entry!\r\n");
  }
  console::forget_statusbar();
  return answer;
}

// At the end of input it answers as for an empty line; the module's own
// callers ask console::input_ended() to tell the two apart.
char *console_textentry_box(const char *prompt, const char *def, int password, int confirm) {
  char *answer = static_cast<char *>(std::calloc(kAnswerSize, 1));
  if (!answer) return nullptr;
  const bool hide = password != 0;
  for (;;) {
    std::printf("\r\n\r\n");
    console::put(prompt);
    std::printf("\r\n[%s]: ", shown_default(def, password).c_str());
    const console::Line first = console::read_line(kAnswerLine, hide);
    if (first.ended) break;
    console::Line again;
    if (!first.too_long && confirm) {
      std::printf("Please enter again...\r\n[%s]: ", shown_default(def, password).c_str());
      again = console::read_line(kAnswerLine, hide);
      if (again.ended) break;
    }
    // An answer that does not fit is refused whole, never cut.
    if (first.too_long || again.too_long) {
      std::printf("Entry too long (at most %zu characters)!\r\n", kAnswerLine);
      continue;
    }
    if (confirm && first.text != again.text) {
      std::printf("Entries do not match!\r\n");
      continue;
    }
    // The line end, if any, is stripped below; the text itself fits.
    std::snprintf(answer, kAnswerSize, "%s", first.text.c_str());
    break;
  }
  strip_line_end(answer);
  if (!*answer && def && *def) std::snprintf(answer, kAnswerSize, "%s", def);
  console::forget_statusbar();
  return answer;
}

char *console_directory_browser(const char *prompt, const char *def, int must_exist) {
  char *answer = ask_path(prompt, def, must_exist, i_directory_exist);
  console::forget_statusbar();
  return answer;
}

char *console_file_browser(const char *prompt, const char *def, const char *, int must_exist) {
  char *answer = ask_path(prompt, def, must_exist, i_file_exist);
  console::forget_statusbar();
  return answer;
}

int console_show_eula(const char *text) {
  console_message_box("The EULA will be output below");
  std::printf("\r\n\r\n");
  console::put(text);
  const int accepted = console_yesno_box("Do you accept this license?", "Yes", "No");
  console::forget_statusbar();
  return accepted;
}

int console_show_readme(const char *text_path, const char *) {
  if (!text_path || !*text_path) return 0;
  char err[255] = "";
  size_t len = 0;
  char *text = i_read_file(text_path, &len, err, sizeof err);
  if (!text) {
    i_debuglog("%s(): could not read readme file %s\r\n", kSource, text_path);
    return 0;
  }
  console::put(text);
  std::free(text);
  i_message_box("");
  console::forget_statusbar();
  return 1;
}

int console_init_application(int *, char **) { return 1; }

}  // extern "C"
