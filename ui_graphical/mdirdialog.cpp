/*
 * Asks for a directory: the edit starts with the given path, Browse replaces it with a chosen
 * folder, and Ok is enabled only while the edit holds text.
 */
#include "mdirdialog.h"

#include "file_choosers.h"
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
  const QString chosen = gui::choose_directory(this, windowTitle(), ui.dirEdit->text());
  if (!chosen.isEmpty()) ui.dirEdit->setText(chosen);
}
