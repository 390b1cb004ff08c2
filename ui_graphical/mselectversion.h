// The version choice: a list of version texts, the first one current.
#pragma once

#include <QDialog>

#include "ui_mselectversion.h"

class MSelectVersion : public QDialog {
  Q_OBJECT

 public:
  explicit MSelectVersion(QWidget *parent);

  void setVersions(const char *const *versions, int n);
  int getVersion() const;

 private:
  Ui_selVerDialog ui;
};
