/*
 * Fills the agreement dialog; an empty text keeps the form's own.
 */
#include "meuladialog.h"

MEulaDialog::MEulaDialog(QWidget *parent, const QString &text) : QDialog(parent) {
  ui.setupUi(this);
  if (!text.isEmpty()) ui.eulaText->setPlainText(text);
}
