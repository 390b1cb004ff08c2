#include "file_choosers.h"

#include <QFileDialog>

#include "window_keys.h"

namespace gui {

namespace {

QString run(QFileDialog &dialog) {
  dialog.setLabelText(QFileDialog::Reject, "&Cancel");
  // Ch&oose or &Open is dark while the name typed does not fit.
  keep_button_keys(&dialog);
  if (dialog.exec() != QDialog::Accepted) return QString();
  return dialog.selectedFiles().value(0);
}

}  // namespace

QString choose_directory(QWidget *parent, const QString &title, const QString &start) {
  QFileDialog dialog(parent, title, start);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setLabelText(QFileDialog::Accept, "Ch&oose");
  return run(dialog);
}

QString choose_file(QWidget *parent, const QString &caption, const QString &start,
                    const QString &filter, bool open) {
  QFileDialog dialog(parent, caption, start, filter);
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  return run(dialog);
}

}  // namespace gui
