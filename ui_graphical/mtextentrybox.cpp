/*
 * Builds a text-entry dialog from engine strings: a message, an optional default and title, fields
 * masked when password is 1, and a second confirming field unless confirm_flag is 0. OK closes the
 * dialog only when confirmation is off or both fields match, and getText then returns the first
 * field.
 */
#include "mtextentrybox.h"

#include <QApplication>

#include "mmisc.h"
#include "text.h"
#include "window_keys.h"

MTextEntryBox::MTextEntryBox(QWidget *parent, const char *message, const char *def, int password,
                             int confirm_flag, const char *title)
    : QDialog(parent) {
  ui.setupUi(this);
  // Without a parent (no main window yet) the application's font serves.
  setFont(parent ? parent->font() : QApplication::font());
  ui.messageEdit->setText(gui::from_engine(message));
  if (password == 1) {
    ui.entryEdit->setEchoMode(QLineEdit::Password);
    if (confirm_flag == 1) ui.againEdit->setEchoMode(QLineEdit::Password);
  }
  if (confirm_flag == 0) {
    ui.againEdit->hide();
    confirm = 0;
  } else {
    confirm = 1;
  }
  if (def) {
    ui.entryEdit->setText(gui::from_engine(def));
    if (confirm == 1) ui.againEdit->setText(gui::from_engine(def));
  }
  if (title) setWindowTitle(gui::from_engine(title));
  connect(ui.okBtn, &QPushButton::clicked, this, &MTextEntryBox::okBtnClicked);
  gui::keep_button_keys(this);
}

char *MTextEntryBox::getText() const { return gui::to_engine(ui.entryEdit->text()); }

void MTextEntryBox::okBtnClicked() {
  // On a mismatch the warning shows and the dialog stays open for another try.
  if (confirm && ui.entryEdit->text() != ui.againEdit->text()) {
    MWarnMsgBox(this, "Text Entry Error", "Fields do not match");
    return;
  }
  accept();
}
