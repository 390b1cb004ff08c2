// The help window that shows a package's readme, modeless. Over a parent it
// is that window's transient, so a window manager keeps it above the parent;
// Esc and Ctrl+W close it.
#pragma once

#include <QMainWindow>

#include "ui_mhelpwindow_old.h"

class MHelpWindow : public QMainWindow {
  Q_OBJECT

 public:
  // path: a folder holding "index.html", or a readme file (shown as HTML
  // when its name ends in .htm or .html, else as plain text).
  MHelpWindow(QWidget *parent, const QString &path);

  // Shows another readme in the same window, with a fresh history.
  void showPath(const QString &path);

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
