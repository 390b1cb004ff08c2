// The box and browser slots: modal dialogs over the main window (or without
// a parent before it exists), and the one modeless readme window.
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <cstdlib>
#include <string>

#include "engine_calls.h"
#include "face.h"
#include "file_choosers.h"
#include "mdirdialog.h"
#include "meuladialog.h"
#include "mhelpwindow_old.h"
#include "mmisc.h"
#include "mselectversion.h"
#include "mtextentrybox.h"
#include "text.h"

namespace {

const char *textentry_title(int password, int confirm) {
  if (password && confirm) return "Korvane Installer: Enter new password";
  if (password) return "Korvane Installer: Enter password";
  return "Korvane Installer: Text Entry";
}

}  // namespace

int qt_message_box(const char *text) {
  QMessageBox box(QMessageBox::Information, "Korvane Installer: Information Message",
                  gui::from_engine(text), QMessageBox::Ok, gui::dialog_parent());
  gui::show_whole_title(box);
  box.exec();
  return 1;
}

int qt_yesno_box(const char *text, const char *yes, const char *no) {
  const QString yes_label = yes ? gui::from_engine(yes) : QString("Yes");
  const QString no_label = no ? gui::from_engine(no) : QString("No");
  QMessageBox box(QMessageBox::Question,
                  "Korvane Installer: Question " + yes_label + "/" + no_label + "?",
                  gui::from_engine(text), QMessageBox::NoButton, gui::dialog_parent());
  QPushButton *first = box.addButton(yes_label, QMessageBox::YesRole);
  box.addButton(no_label, QMessageBox::NoRole);
  box.setDefaultButton(first);
  gui::show_whole_title(box);
  box.exec();
  return box.clickedButton() == first ? 1 : 0;
}

char *qt_textentry_box(const char *prompt, const char *def, int password, int confirm) {
  MTextEntryBox box(gui::dialog_parent(), prompt, def, password, confirm,
                    textentry_title(password, confirm));
  if (box.exec() != QDialog::Accepted) return nullptr;
  return box.getText();
}

char *qt_directory_browser(const char *prompt, const char *def, int) {
  MDirDialog dialog(gui::dialog_parent(), gui::from_engine(prompt), gui::from_engine(def));
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  return gui::to_engine(dialog.getDir());
}

char *qt_file_browser(const char *caption, const char *dir, const char *filter, int mode) {
  const QString start = dir && *dir ? gui::from_engine(dir) : QString();
  const QString kinds = filter && *filter ? gui::from_engine(filter) : QString();
  const QString chosen =
      gui::choose_file(gui::dialog_parent(), gui::from_engine(caption), start, kinds, mode == 1);
  if (chosen.isEmpty()) return nullptr;
  return gui::to_engine(chosen);
}

int qt_show_eula(const char *text) {
  MEulaDialog dialog(gui::dialog_parent(), gui::from_engine(text));
  return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

int qt_show_readme(const char *text_path, const char *html_path) {
  const char *path = text_path ? text_path : html_path;
  // Without either path there is nothing to show (and no folder to keep
  // the window in).
  if (!path || !*path) return 1;
  const QString shown = gui::from_engine(path);
  // A plain text is read as the console reads it: only a regular file, and
  // no more than it holds when opened (a device or FIFO there would exhaust
  // or block the window).
  QString text;
  const bool plain = MHelpWindow::isPlainText(shown);
  if (plain) {
    char err[255] = "";
    size_t len = 0;
    char *read = i_read_file(path, &len, err, sizeof err);
    if (!read) {
      i_debuglog("%s(): could not read readme file %s: %s\r\n", "qt_show_readme", path, err);
      qt_message_box(("could not read readme file " + std::string(path)).c_str());
      return 0;
    }
    text = QString::fromUtf8(read, static_cast<qsizetype>(len));
    std::free(read);
  }
  // One readme window for the run, reused by every later readme and kept
  // until the process ends (closing only hides it).
  static QPointer<MHelpWindow> window;
  QWidget *parent = gui::dialog_parent();
  if (!window) {
    window = new MHelpWindow(parent);
  } else if (window->parentWidget() != parent) {
    // Made before the main window existed: its transient from now on.
    window->setParent(parent, window->windowFlags());
  }
  if (plain) {
    window->showText(text);
  } else {
    window->showPath(shown);
  }
  // In front of the window that asked for it, also a maximised one.
  window->bringToFront();
  return 1;
}

int qt_select_version(const char **versions, int n) {
  MSelectVersion dialog(gui::dialog_parent());
  dialog.setVersions(versions, n);
  if (dialog.exec() != QDialog::Accepted) return -1;
  return dialog.getVersion();
}
