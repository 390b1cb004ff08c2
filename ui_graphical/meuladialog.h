// The agreement dialog: the text read-only, Accept or Decline (the default).
#pragma once

#include <QDialog>

#include "ui_meuladialog.h"

class MEulaDialog : public QDialog {
  Q_OBJECT

 public:
  MEulaDialog(QWidget *parent, const QString &text);

 private:
  Ui_eulaDialog ui;
};
