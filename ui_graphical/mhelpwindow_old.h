// The help window that shows a package's readme, modeless.
#pragma once

#include <QMainWindow>

#include "ui_mhelpwindow_old.h"

class MHelpWindow : public QMainWindow {
  Q_OBJECT

 public:
  // path: a folder holding "index.html", or a readme file (shown as HTML
  // when its name ends in .htm or .html, else as plain text).
  MHelpWindow(QWidget *parent, const QString &path);

  void goTo(const QString &name);
  MHelpBrowser *browser() const { return ui.helpDoc; }

 private slots:
  void about();
  void print();
  void isBackwardAvailable(bool avail);
  void isForwardAvailable(bool avail);

 private:
  Ui_helpWindow ui;
};
