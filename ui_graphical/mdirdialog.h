// The directory dialog: a path typed or chosen with Browse; Ok needs text.
#pragma once

#include <QDialog>

#include "ui_mdirdialog.h"

class MDirDialog : public QDialog {
  Q_OBJECT

 public:
  MDirDialog(QWidget *parent, const QString &title, const QString &dir);
  QString getDir() const;

 private slots:
  void checkOkBtn(const QString &);
  void browseBtnClicked();

 private:
  Ui_dirDialog ui;
};
