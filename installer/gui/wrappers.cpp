// The engine's only way to the user: wrappers around slots 0-9 of the loaded
// table that log, apply the quiet level and answer safely without a module.
#include "i_globals.h"
#include "i_gui.h"
#include "installer_common.h"
#include "installer/gui/status_line.h"

namespace {

// Log lines print a null text as empty, while the slots still receive the caller's own pointer,
// null included.
const char *text_or_empty(const char *text) { return text ? text : ""; }

// The slot of the loaded table, or null with the "NO GUI CONFIGURED" line.
template <typename Slot>
Slot slot_or_log(Slot i_gui_functions::*slot, const char *what, const char *arg) {
  // Both the table and the slot must be set, so a loaded table with an empty slot logs just as if
  // no module were loaded.
  if (global_gui && global_gui->*slot) return global_gui->*slot;
  if (arg)
    i_debuglog("NO GUI CONFIGURED (%s): %s\r\n", what, arg);
  else
    i_debuglog("NO GUI CONFIGURED (%s)\r\n", what);
  return nullptr;
}

// At quiet levels above 2 the status bar is hidden, and the three statusbar wrappers report
// success (1) without calling their slot.
bool status_bar_hidden() { return i_global()->quiet > 2; }

}  // namespace

namespace korvane {

bool status_line_shown() {
  // False only when a module supplies update_statusbar and the bar is hidden. For example, quiet 3
  // with such a module gives false, and quiet 3 without one gives true, because i_update_statusbar
  // then logs the text.
  return !(global_gui && global_gui->update_statusbar && status_bar_hidden());
}

}  // namespace korvane

extern "C" {

i_gui_functions *global_gui = nullptr;
void *ui_module = nullptr;

int i_message_box(const char *text) {
  // The text is logged before the slot is looked up, whether or not a module exists, and 0 is the
  // answer without one.
  i_debuglog("%s\r\n", text_or_empty(text));
  auto fn = slot_or_log(&i_gui_functions::message_box, "message", text_or_empty(text));
  return fn ? fn(text) : 0;
}

int i_message_box_quiet(int level, const char *text) {
  // At or above level the message is only logged and counted as acknowledged (1). For example,
  // quiet 2 with level 1 skips the box, and quiet 0 with level 1 shows it.
  if (i_global()->quiet >= level) {
    i_debuglog("%s\r\n", text_or_empty(text));
    return 1;
  }
  return i_message_box(text);
}

int i_yesno_box(const char *text, const char *yes, const char *no) {
  auto fn = slot_or_log(&i_gui_functions::yesno_box, "yesno", text_or_empty(text));
  return fn ? fn(text, yes, no) : 0;
}

char *i_textentry_box(const char *prompt, const char *def, int password, int confirm) {
  auto fn = slot_or_log(&i_gui_functions::textentry_box, "textentry", text_or_empty(prompt));
  // Without a module the caller gets null and must treat it as no entry.
  return fn ? fn(prompt, def, password, confirm) : nullptr;
}

int i_init_statusbar(const char *text, int percent) {
  auto fn = slot_or_log(&i_gui_functions::init_statusbar, "init_statusbar", text_or_empty(text));
  if (!fn) return 0;
  return status_bar_hidden() ? 1 : fn(text, percent);
}

int i_update_statusbar(const char *text, int percent) {
  auto fn =
      slot_or_log(&i_gui_functions::update_statusbar, "update_statusbar", text_or_empty(text));
  if (!fn) return 0;
  return status_bar_hidden() ? 1 : fn(text, percent);
}

int i_destroy_statusbar(void) {
  auto fn = slot_or_log(&i_gui_functions::destroy_statusbar, "destroy_statusbar", nullptr);
  if (!fn) return 0;
  return status_bar_hidden() ? 1 : fn();
}

char *i_directory_browser(const char *prompt, const char *def, int must_exist) {
  auto fn = slot_or_log(&i_gui_functions::directory_browser, "directory_browser",
                        text_or_empty(prompt));
  return fn ? fn(prompt, def, must_exist) : nullptr;
}

char *i_file_browser(const char *caption, const char *def, const char *filter, int mode) {
  auto fn =
      slot_or_log(&i_gui_functions::file_browser, "file_browser", text_or_empty(caption));
  return fn ? fn(caption, def, filter, mode) : nullptr;
}

int i_show_eula(const char *text) {
  auto fn = slot_or_log(&i_gui_functions::show_eula, "show_eula", nullptr);
  return fn ? fn(text) : 0;
}

int i_show_readme(const char *text_path, const char *html_path) {
  auto fn = slot_or_log(&i_gui_functions::show_readme, "show_readme", nullptr);
  return fn ? fn(text_path, html_path) : 0;
}

}  // extern "C"
