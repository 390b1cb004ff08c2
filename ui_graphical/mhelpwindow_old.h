// The help window that shows a package's readme, modeless. Over a parent it
// is that window's transient, so a window manager keeps it above the parent;
// Esc and Ctrl+W close it.
#pragma once

#include <QMainWindow>

#include "ui_mhelpwindow_old.h"

class MHelpWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MHelpWindow(QWidget *parent);

  // Whether a readme at this path is plain text: neither a folder (its
  // "index.html") nor a file whose name ends in .htm or .html. Such a text is
  // read by the caller and given to showText, so that this window never
  // opens a file that could block it or that has no end.
  static bool isPlainText(const QString &path);

  // Each shows a readme in place of the one before, with a fresh history:
  // a folder's "index.html" or an HTML file, its links and images taken
  // from that folder alone; or a plain text.
  void showPath(const QString &path);
  void showText(const QString &text);

  // Shows the window above its parent with the keys. A box that the engine
  // opens right after it takes the keys first; when the last such box
  // closes, they come back here rather than to the parent.
  void bringToFront();

  void goTo(const QString &name);
  MHelpBrowser *browser() const { return ui.helpDoc; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private slots:
  void about();
  void print();
  void isBackwardAvailable(bool avail);
  void isForwardAvailable(bool avail);

 private:
  Ui_helpWindow ui;
  // From bringToFront until another window than a box takes the keys.
  bool wantsKeys = false;
  // A box took the keys meanwhile.
  bool boxSeen = false;
};
