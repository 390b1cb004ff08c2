// Qt's directory and file choosers with the underlined letters of the
// module's other dialogs: Cancel on C (Qt's own Cancel has no letter, and its
// directory chooser gives the C to Choose, so Alt+C would choose). Each hands
// back what its file-name field names, typed or picked in its list.
#pragma once

#include <QString>

class QWidget;

namespace gui {

// A directory, or an empty text when cancelled.
QString choose_directory(QWidget *parent, const QString &title, const QString &start);

// A file to open (open) or to save to, or an empty text when cancelled.
QString choose_file(QWidget *parent, const QString &caption, const QString &start,
                    const QString &filter, bool open);

}  // namespace gui
