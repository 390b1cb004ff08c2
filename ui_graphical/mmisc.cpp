#include "mmisc.h"

#include <QDebug>

int MQuestMsgBox(QWidget *parent, const QString &title, const QString &text) {
  return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No);
}

int MInfoMsgBox(QWidget *parent, const QString &title, const QString &text) {
  return QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

int MErrMsgBox(QWidget *parent, const QString &title, const QString &text) {
  qDebug().noquote() << text;
  return QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

int MWarnMsgBox(QWidget *parent, const QString &title, const QString &text) {
  qDebug().noquote() << text;
  return QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}
