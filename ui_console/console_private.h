// What the console module's files share; nothing here leaves the module.
#pragma once

#include <cstddef>
#include <string>

#include "i_license_list.h"

namespace console {

// Forgets the progress bar: something was written below it.
void forget_statusbar();

// One line of standard input: one answer, whatever its length.
struct Line {
  std::string text;       // as read, its line end included; cut when too long
  bool too_long = false;  // more than the allowed characters before the line end
  bool ended = false;     // the end of input came before anything was read
};

// Flushes standard output, then reads one whole line, keeping at most `max`
// characters besides its line end and dropping the rest. With `hide` and a
// terminal on standard input the typed text is not echoed.
Line read_line(std::size_t max, bool hide = false);

// True when the last read found the end of input with nothing typed: every
// prompt then takes its exit or cancel answer instead of asking again.
bool input_ended();

// Writes text, a NULL text as an empty one.
void put(const char *text);

}  // namespace console

extern "C" {
int console_message_box(const char *text);
int console_yesno_box(const char *text, const char *yes, const char *no);
char *console_textentry_box(const char *prompt, const char *def, int password, int confirm);
int console_init_statusbar(const char *text, int percent);
int console_update_statusbar(const char *text, int percent);
int console_destroy_statusbar(void);
char *console_directory_browser(const char *prompt, const char *def, int must_exist);
char *console_file_browser(const char *prompt, const char *def, const char *filter,
                           int must_exist);
int console_show_eula(const char *text);
int console_show_readme(const char *text_path, const char *html_path);
int console_init_application(int *argc, char **argv);
int console_select_version(const char **versions, int count);
int console_select_license(const char *title, i_license_list *rows, int count);
int console_welcome_window(void);
int console_login_window(void);
int console_havedisk_window(void);
int console_advanced_window(void);
int console_main_window(i_license_list *rows, int count);
int console_event_loop(void);
int console_cleanup(int unused);
}
