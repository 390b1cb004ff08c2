#include "mdirdialog.h"

#include <QFileDialog>

#include "window_keys.h"

MDirDialog::MDirDialog(QWidget *parent, const QString &title, const QString &dir)
    : QDialog(parent) {
  ui.setupUi(this);
  setWindowTitle(title);
  ui.dirEdit->setText(dir);
  connect(ui.dirEdit, &QLineEdit::textChanged, this, &MDirDialog::checkOkBtn);
  connect(ui.browseBtn, &QPushButton::clicked, this, &MDirDialog::browseBtnClicked);
  checkOkBtn(QString());
  gui::keep_button_keys(this);
}

QString MDirDialog::getDir() const { return ui.dirEdit->text(); }

void MDirDialog::checkOkBtn(const QString &) { ui.okBtn->setEnabled(!ui.dirEdit->text().isEmpty()); }

void MDirDialog::browseBtnClicked() {
  const QString chosen = QFileDialog::getExistingDirectory(this, windowTitle(), ui.dirEdit->text(),
                                                           QFileDialog::ShowDirsOnly);
  if (!chosen.isEmpty()) ui.dirEdit->setText(chosen);
}
