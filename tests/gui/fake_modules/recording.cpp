// A module that records every call it gets; fake_calls() hands the record out.
#include <cstdlib>
#include <cstring>
#include <string>

#include "i_gui.h"

namespace {
std::string calls;
void note(const char *what, const char *arg) {
  calls += what;
  calls += "(";
  calls += arg ? arg : "NULL";
  calls += ");";
}
int box(const char *t) { note("message", t); return 7; }
int yesno(const char *t, const char *, const char *) { note("yesno", t); return 1; }
char *entry(const char *p, const char *, int, int) { note("textentry", p); return strdup("typed"); }
int init_bar(const char *t, int) { note("init_statusbar", t); return 5; }
int update_bar(const char *t, int) { note("update_statusbar", t); return 5; }
int destroy_bar() { note("destroy_statusbar", ""); return 5; }
char *dir(const char *p, const char *, int) { note("directory_browser", p); return strdup("/d"); }
char *file(const char *p, const char *, const char *, int) { note("file_browser", p); return strdup("/f"); }
int eula(const char *t) { note("show_eula", t); return 1; }
int readme(const char *t, const char *) { note("show_readme", t); return 1; }
int init_app(int *, char **) { note("init_application", ""); return 1; }
int cleanup(int) {
  note("cleanup", "");
  std::fputs("cleanup called\n", stderr);
  return 1;
}
i_gui_functions table = {box, yesno, entry, init_bar, update_bar, destroy_bar, dir, file, eula,
                         readme, nullptr, nullptr, init_app, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, cleanup};
}  // namespace

extern "C" i_gui_functions *get_ui_module(void) { return &table; }
extern "C" const char *fake_calls(void) { return calls.c_str(); }
extern "C" void fake_calls_clear(void) { calls.clear(); }
