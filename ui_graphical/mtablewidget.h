// A table whose columns follow their contents and share out the rest of a
// fixed width, so the product table fills its page without a gap. While it
// has the keyboard focus, a table that selects whole rows frames its
// current row, so a user working by keys sees where they are.
#pragma once

#include <QTableWidget>

class MTableWidget : public QTableWidget {
  Q_OBJECT

 public:
  explicit MTableWidget(QWidget *parent = nullptr);

  int visibleColumnCount() const;
  // Commits the open editor of the current cell and closes it.
  void commitIt();

 public slots:
  // Takes the place of the base class's operation of this name.
  void resizeColumnsToContents();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
};
