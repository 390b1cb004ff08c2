#include "file_choosers.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>

#include "window_keys.h"

namespace gui {

namespace {

// Qt's dialog, handing back what its file-name field names. While a path is
// typed, Qt selects in its list each folder the path passes through and may
// leave one selected (the folder shown, seen in Qt 6.4 when the folder above
// it holds many entries); it then answers that folder before the one typed.
// So on Choose or Open the list's selection counts only when it is the one
// name in the field, picked in the list shown; else the field's text, as Qt
// reads it (relative to the folder shown, ~ for home), is the answer.
class Chooser : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

 protected:
  void accept() override {
    drop_selection_not_named();
    QFileDialog::accept();
  }

 private:
  void drop_selection_not_named() {
    const auto *field = findChild<QLineEdit *>("fileNameEdit");
    const auto *list = findChild<QAbstractItemView *>("listView");
    // The platform's own dialog has neither, and an empty field names the
    // folder shown.
    if (!field || !list || !list->selectionModel() || field->text().isEmpty()) return;
    QItemSelectionModel *selection = list->selectionModel();
    const QModelIndexList picked = selection->selectedRows();
    if (picked.size() == 1 && picked[0].parent() == list->rootIndex() &&
        picked[0].data().toString() == field->text())
      return;
    selection->clearSelection();
  }
};

QString run(QFileDialog &dialog) {
  dialog.setLabelText(QFileDialog::Reject, "&Cancel");
  // Ch&oose or &Open is dark while the name typed does not fit.
  keep_button_keys(&dialog);
  if (dialog.exec() != QDialog::Accepted) return QString();
  return dialog.selectedFiles().value(0);
}

}  // namespace

QString choose_directory(QWidget *parent, const QString &title, const QString &start) {
  Chooser dialog(parent, title, start);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setLabelText(QFileDialog::Accept, "Ch&oose");
  return run(dialog);
}

QString choose_file(QWidget *parent, const QString &caption, const QString &start,
                    const QString &filter, bool open) {
  Chooser dialog(parent, caption, start, filter);
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  return run(dialog);
}

}  // namespace gui
