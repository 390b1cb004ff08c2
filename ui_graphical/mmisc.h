// One-call modal message boxes; each answers the standard button pressed.
#pragma once

#include <QMessageBox>
#include <QString>

int MQuestMsgBox(QWidget *parent, const QString &title, const QString &text);
int MInfoMsgBox(QWidget *parent, const QString &title, const QString &text);
int MErrMsgBox(QWidget *parent, const QString &title, const QString &text);
int MWarnMsgBox(QWidget *parent, const QString &title, const QString &text);

namespace gui {

// Widens a box so that a window manager's frame shows its whole title: Qt
// sizes a box by its text and buttons, and a short text left the title cut
// ("Korvane Inst… ion Message"). Called before the box is shown.
void show_whole_title(QMessageBox &box);

}  // namespace gui
