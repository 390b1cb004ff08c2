// The text-entry dialog: one field, or two that must match, either masked.
#pragma once

#include <QDialog>

#include "ui_mtextentrybox.h"

class MTextEntryBox : public QDialog {
  Q_OBJECT

 public:
  MTextEntryBox(QWidget *parent, const char *message, const char *def, int password, int confirm,
                const char *title);

  // A malloc'ed copy of the entry (UTF-8); the caller frees it.
  char *getText() const;

 private slots:
  void okBtnClicked();

 private:
  Ui_textEntryBox ui;
  int confirm = 0;
};
