// One-call modal message boxes; each answers the standard button pressed.
#pragma once

#include <QMessageBox>
#include <QString>

int MQuestMsgBox(QWidget *parent, const QString &title, const QString &text);
int MInfoMsgBox(QWidget *parent, const QString &title, const QString &text);
int MErrMsgBox(QWidget *parent, const QString &title, const QString &text);
int MWarnMsgBox(QWidget *parent, const QString &title, const QString &text);
