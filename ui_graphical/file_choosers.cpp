#include "file_choosers.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <utility>

#include "window_keys.h"

namespace gui {

namespace {

// Keeps Qt's file-name field as the user typed it. Qt answers each edit by
// selecting in its list the folders the typed path passes through, and its
// selection handler writes the quoted names of the rows selected into the
// field whenever the field lacks the keyboard focus at that moment (under a
// window manager it can lose it for an instant while the list of
// completions opens or closes); the keys typed next then follow those names.
// A rewrite made while Qt handles an edit is put back at once, cursor and
// all. What changes the field outside an edit (a row picked in the list, a
// completion chosen, the field emptied on entering a folder) is the user's
// doing and stays.
class TypedText : public QObject {
 public:
  explicit TypedText(QLineEdit *field) : QObject(field), field_(field) {
    // Only an edit by the user emits textEdited, and before textChanged.
    connect(field, &QLineEdit::textEdited, this, [this](const QString &text) {
      typed_ = text;
      cursor_ = field_->cursorPosition();
      editing_ = true;
    });
    // Connected after Qt's own handlers: the edit's textChanged reaches this
    // one last, a rewrite within the edit before it.
    connect(field, &QLineEdit::textChanged, this, [this](const QString &text) {
      if (!editing_) return;
      if (text == typed_) {
        editing_ = false;
        return;
      }
      const QSignalBlocker quiet(field_);
      field_->setText(typed_);
      field_->setCursorPosition(cursor_);
    });
  }

 private:
  QLineEdit *field_;
  QString typed_;
  int cursor_ = 0;
  bool editing_ = false;
};

// Qt's dialog, handing back what its file-name field names. While a path is
// typed, Qt selects in its list each folder the path passes through and may
// leave them selected (the folder shown, seen in Qt 6.4 when the folder
// above it holds many entries, and every row it selected while the field
// lacked the focus); it then answers the first of them before the one typed.
// So on Choose or Open only a selected name that is the field's text stays
// selected (one, that in the folder shown first): a name picked in the list,
// which Qt writes into the field. Else the field's text, as Qt reads it
// (relative to the folder shown, ~ for home), is the answer, and an empty
// field names the folder shown.
class Chooser : public QFileDialog {
 public:
  template <typename... Args>
  explicit Chooser(Args &&...args) : QFileDialog(std::forward<Args>(args)...) {
    if (auto *field = findChild<QLineEdit *>("fileNameEdit")) new TypedText(field);
  }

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
