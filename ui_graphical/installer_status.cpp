// The status slots: the main window's status page and the way back from it.
#include "face.h"
#include "installer_main.h"
#include "text.h"

int qt_init_statusbar(const char *text, int percent) {
  qt_init_main_window();
  mainWindow->switchStatus(gui::from_engine(text), percent);
  return 1;
}

int qt_update_statusbar(const char *text, int percent) {
  return qt_init_statusbar(text, percent);
}

int qt_destroy_statusbar(void) {
  // Every status sequence starts with qt_init_statusbar, which makes the
  // window; a stray end without one has nothing to go back from.
  if (mainWindow) mainWindow->switchBack();
  return 1;
}
