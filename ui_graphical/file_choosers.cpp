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
// So on Choose or Open only a selected name that is the field's text stays
// selected (one, that in the folder shown first): a name picked in the list,
// which Qt writes into the field. Else the field's text, as Qt reads it
// (relative to the folder shown, ~ for home), is the answer, and an empty
// field names the folder shown.
class Chooser : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

 protected:
  void accept() override {
    keep_only_the_name_in_the_field();
    QFileDialog::accept();
  }

 private:
  void keep_only_the_name_in_the_field() {
    const auto *field = findChild<QLineEdit *>("fileNameEdit");
    const auto *list = findChild<QAbstractItemView *>("listView");
    if (!field || !list || !list->selectionModel()) return;  // the platform's own dialog
    QItemSelectionModel *selection = list->selectionModel();
    const QModelIndexList selected = selection->selectedRows();
    QModelIndex named;
    for (const QModelIndex &row : selected)
      if (row.data().toString() == field->text() &&
          (!named.isValid() || row.parent() == list->rootIndex()))
        named = row;
    if (selected.size() == 1 && selected[0] == named) return;
    selection->clearSelection();
    if (named.isValid())
      selection->select(named, QItemSelectionModel::Select | QItemSelectionModel::Rows);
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
