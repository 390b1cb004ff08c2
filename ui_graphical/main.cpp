// The module face: the table the engine gets from get_ui_module, the
// application object and its event loop.
#include <QApplication>
#include <QStyle>

#include "display.h"
#include "face.h"
#include "i_gui.h"
#include "sharp_style.h"

// Compiled-in image bundles (the resource compiler's registration functions).
int qInitResources_app_images();
int qInitResources_branding_images();

namespace {

int qt_init_application(int *argc, char **argv) {
  mainWindow = nullptr;
  if (qApp) return 1;
  if (!argc || !gui::display_available(*argc, argv)) return 0;
  // The application keeps argc by reference for its whole life.
  new QApplication(*argc, argv);
  if (!qApp) return 0;
  qInitResources_app_images();
  qInitResources_branding_images();
  const std::string style = gui::replacement_style(QApplication::style()->name().toStdString());
  if (!style.empty()) QApplication::setStyle(QString::fromStdString(style));
  // The same style, with icons that stay sharp on a screen of any ratio.
  QApplication::setStyle(new gui::SharpIconStyle(QApplication::style()->name()));
  return 1;
}

int qt_event_loop(void) { return QApplication::exec(); }

i_gui_functions qt_gui = {
    qt_message_box,      qt_yesno_box,        qt_textentry_box,    qt_init_statusbar,
    qt_update_statusbar, qt_destroy_statusbar, qt_directory_browser, qt_file_browser,
    qt_show_eula,        qt_show_readme,      qt_select_version,   nullptr,
    qt_init_application, qt_welcome_window,   qt_login_window,     qt_havedisk_window,
    qt_advanced_window,  nullptr,             qt_main_window,      qt_event_loop,
    qt_clean,
};

}  // namespace

extern "C" KORVANE_GUI_EXPORT i_gui_functions *get_ui_module(void) { return &qt_gui; }
