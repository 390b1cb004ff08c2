#include "mmisc.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QFontMetrics>

namespace gui {

void show_whole_title(QMessageBox &box) {
  auto *buttons = box.findChild<QDialogButtonBox *>();
  if (!buttons) return;
  // Title bars set their text in bold, beside the window's icon and its
  // buttons: room for about six glyphs' height of them.
  QFont bold = box.font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  const int width = metrics.horizontalAdvance(box.windowTitle()) + 6 * metrics.height();
  // Qt's box takes the least width its layout needs; the row of buttons
  // spans it.
  buttons->setMinimumWidth(width);
}

}  // namespace gui

namespace {

int run_box(QMessageBox::Icon icon, QWidget *parent, const QString &title, const QString &text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton preset) {
  QMessageBox box(icon, title, text, buttons, parent);
  box.setDefaultButton(preset);
  gui::show_whole_title(box);
  return box.exec();
}

}  // namespace

int MQuestMsgBox(QWidget *parent, const QString &title, const QString &text) {
  return run_box(QMessageBox::Question, parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
}

int MInfoMsgBox(QWidget *parent, const QString &title, const QString &text) {
  return run_box(QMessageBox::Information, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

int MErrMsgBox(QWidget *parent, const QString &title, const QString &text) {
  qDebug().noquote() << text;
  return run_box(QMessageBox::Critical, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

int MWarnMsgBox(QWidget *parent, const QString &title, const QString &text) {
  qDebug().noquote() << text;
  return run_box(QMessageBox::Warning, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
}
