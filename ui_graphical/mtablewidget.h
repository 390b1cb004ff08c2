// A table whose columns follow their contents and share out the rest of a
// fixed width, so the product table fills its page without a gap.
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
};
