// The window slots: the main window's pages, the proxy settings and the
// offline directory. The last two lead the user on by calling the
// dispatcher's next step themselves.
#include <QDir>

#include <cstdlib>
#include <cstring>

#include "face.h"
#include "file_choosers.h"
#include "installer_main.h"
#include "mproxydialog.h"
#include "text.h"

// Null until qt_init_main_window creates it; dialog_parent hands it out, so a dialog opened before
// any page has no parent.
KorvaneInstaller *mainWindow = nullptr;

namespace gui {

QWidget *dialog_parent() { return mainWindow; }

}  // namespace gui

void qt_init_main_window(void) {
  // Each page function calls this first, so whichever comes first makes the one window and later
  // calls reuse it.
  if (mainWindow) return;
  mainWindow = new KorvaneInstaller(nullptr);
  mainWindow->show();
}

int qt_welcome_window(void) {
  qt_init_main_window();
  mainWindow->switchMain();
  return 1;
}

int qt_login_window(void) {
  qt_init_main_window();
  mainWindow->switchLogin();
  return 1;
}

int qt_main_window(i_license_list *rows, int n) {
  qt_init_main_window();
  mainWindow->switchLicense(rows, n);
  return 1;
}

int qt_advanced_window(void) {
  static const char kSource[] = "qt_advanced_window";
  int type = I_PROXY_NONE;
  uint16_t port = 8080;
  char *host = nullptr, *user = nullptr, *password = nullptr, *localnets = nullptr;
  char err[256] = {};
  // A failed read is only logged; the dialog still opens.
  if (!i_installer_retrproxy(&type, &host, &port, &user, &password, &localnets, err, sizeof err)) {
    i_debuglog("%s(): unable to retrieve proxy settings: %s\r\n", kSource, err);
    // Whatever a failed read left behind, the dialog opens with the defaults.
    for (char **text : {&host, &user, &password, &localnets}) {
      std::free(*text);
      *text = nullptr;
    }
    type = I_PROXY_NONE;
    port = 8080;
  }
  MProxyDialog dialog(gui::dialog_parent(), type, gui::from_engine(host), port,
                      gui::from_engine(user), gui::from_engine(password));
  // The stored texts are in the dialog now; the password's copy is wiped.
  if (password) explicit_bzero(password, std::strlen(password));
  std::free(host);
  std::free(user);
  std::free(password);
  std::free(localnets);

  if (dialog.exec() == QDialog::Accepted) {
    const QString kind = dialog.getType();
    // The combo's text picks the stored type: "SOCKS5" gives I_PROXY_SOCKS5, "WEB" gives
    // I_PROXY_HTTP, and any other text gives no proxy.
    const int stored_type = kind == "SOCKS5" ? I_PROXY_SOCKS5 : kind == "WEB" ? I_PROXY_HTTP : I_PROXY_NONE;
    const QByteArray new_host = dialog.getHost().toUtf8();
    const QByteArray new_user = dialog.getUser().toUtf8();
    QByteArray new_password = dialog.getPass().toUtf8();
    // A refused update is only logged, so the new settings are lost and the step still moves on.
    if (!i_installer_updateproxy(stored_type, new_host.constData(), dialog.getPort(),
                                 new_user.constData(), new_password.constData(), "", err,
                                 sizeof err)) {
      i_debuglog("%s(): unable to update proxy settings: %s\r\n", kSource, err);
    }
    // The UTF-8 copy of the password is zeroed once the engine has been given it.
    new_password.fill('\0');
  }
  // Runs after Ok and after Cancel alike, so cancelling keeps the old settings but still moves on.
  i_gui_process_action(I_GUI_ACTION_NEXT, 0);
  return 1;
}

int qt_havedisk_window(void) {
  i_globals_t *g = i_global();
  // The old directory goes first, so a cancelled choice leaves none set rather than the previous
  // one.
  std::free(g->offline_dir);
  g->offline_dir = nullptr;
  const QString dir =
      gui::choose_directory(gui::dialog_parent(), "Select directory", QDir::currentPath());
  // Cancel answers 0: the source stays as it was and the dispatcher is not advanced.
  if (dir.isEmpty()) return 0;
  // The globals own this text; the next call frees it above.
  g->offline_dir = gui::to_engine(dir);
  g->source = I_SOURCE_OFFLINE;
  i_gui_process_action(I_GUI_ACTION_NEXT, 0);
  return 1;
}

int qt_clean(int) {
  if (mainWindow) mainWindow->realClose();
  return 1;
}
