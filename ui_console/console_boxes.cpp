// The console's boxes and prompts: message, yes/no, text entry, directory and
// file prompts, agreement and readme.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console_private.h"
#include "i_gui.h"
#include "installer_common.h"

namespace {

constexpr std::size_t kAnswerSize = 1024;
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

// What the brackets show: a stored password is never printed.
const char *shown_default(const char *def, int password) {
  if (password && def && *def) return "********";
  return def ? def : "";
}

using Exists = int (*)(const char *);

// The directory and file prompts; at the end of input with no acceptable
// answer there is none (NULL) rather than asking for ever.
char *ask_path(const char *prompt, const char *def, int must_exist, Exists exists) {
  for (;;) {
    char *answer = console_textentry_box(prompt, def, 0, 0);
    if (!answer) return nullptr;
    if (!must_exist || exists(answer)) return answer;
    const bool ended = std::feof(stdin);
    if (!ended) std::printf("%s does not exist\r\n", answer);
    std::free(answer);
    if (ended) {
      console::forget_statusbar();
      return nullptr;
    }
  }
}

}  // namespace

extern "C" {

int console_message_box(const char *text) {
  std::printf("\r\n\r\n");
  console::put(text);
  std::printf("\r\nPress enter to continue...\r\n");
  char line[100] = "";
  console::read_line(line, sizeof line);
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
    char line[100] = {};
    if (!console::read_line(line, sizeof line - 1)) {
      answer = 0;  // end of input: the no label
      break;
    }
    answer = decide(line, yes, no);
    if (answer < 0) std::printf("invalid entry!\r\n");
  }
  console::forget_statusbar();
  return answer;
}

char *console_textentry_box(const char *prompt, const char *def, int password, int confirm) {
  char *answer = static_cast<char *>(std::calloc(kAnswerSize, 1));
  char again[kAnswerSize];
  if (!answer) return nullptr;
  for (;;) {
    std::memset(answer, 0, kAnswerSize);
    std::memset(again, 0, sizeof again);
    std::printf("\r\n\r\n");
    console::put(prompt);
    std::printf("\r\n[%s]: ", shown_default(def, password));
    console::read_line(answer, kAnswerSize - 1, password);
    if (!confirm) break;
    std::printf("Please enter again...\r\n[%s]: ", shown_default(def, password));
    console::read_line(again, sizeof again - 1, password);
    if (std::strcmp(answer, again) == 0) break;
    std::printf("Entries do not match!\r\n");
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
