#include "mtablewidget.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace {

// The width that the table spreads its columns over.
constexpr int kTableWidth = 350;

bool is_checkable(const QTableWidgetItem *item) {
  return item && (item->flags() & Qt::ItemIsUserCheckable);
}

}  // namespace

MTableWidget::MTableWidget(QWidget *parent) : QTableWidget(parent) {}

void MTableWidget::paintEvent(QPaintEvent *event) {
  QTableWidget::paintEvent(event);
  const QModelIndex current = currentIndex();
  if (!hasFocus() || !current.isValid() || selectionBehavior() != SelectRows) return;
  // The style marks only the current cell, faintly; the row is what acts.
  QRect row;
  for (int c = 0; c < columnCount(); ++c)
    if (!isColumnHidden(c)) row = row.united(visualRect(model()->index(current.row(), c)));
  if (row.isEmpty()) return;
  QPainter painter(viewport());
  QPen pen(palette().color(QPalette::Active, QPalette::Highlight), 2);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.drawRect(QRectF(row).adjusted(1, 1, -1, -1));
}

void MTableWidget::focusInEvent(QFocusEvent *event) {
  QTableWidget::focusInEvent(event);
  viewport()->update();
}

void MTableWidget::focusOutEvent(QFocusEvent *event) {
  QTableWidget::focusOutEvent(event);
  viewport()->update();
}

void MTableWidget::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
  QTableWidget::currentChanged(current, previous);
  viewport()->update();
}

int MTableWidget::visibleColumnCount() const {
  int count = 0;
  for (int c = 0; c < columnCount(); ++c) {
    if (!isColumnHidden(c)) ++count;
  }
  return count;
}

void MTableWidget::commitIt() {
  QWidget *editor = cellWidget(currentRow(), currentColumn());
  QModelIndex index = currentIndex();
  if (!editor && index.isValid()) editor = indexWidget(index);
  if (editor) {
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
  }
  model()->submit();
}

void MTableWidget::resizeColumnsToContents() {
  const QFontMetrics metrics(font());
  const int rows = rowCount();
  int total = 0;
  for (int c = 0; c < columnCount(); ++c) {
    if (isColumnHidden(c)) continue;
    const QTableWidgetItem *header = horizontalHeaderItem(c);
    int widest = metrics.horizontalAdvance(header ? header->text() : QString()) + 4;
    for (int r = 0; r < rows; ++r) {
      int w = 0;
      if (auto *combo = qobject_cast<QComboBox *>(cellWidget(r, c))) {
        for (int i = 0; i < combo->count(); ++i)
          w = std::max(w, metrics.horizontalAdvance(combo->itemText(i)));
      } else if (const QTableWidgetItem *it = item(r, c); is_checkable(it)) {
        w = 23;
      } else if (it) {
        w = metrics.horizontalAdvance(it->text());
      }
      widest = std::max(widest, w);
    }
    setColumnWidth(c, widest + 8);
    total += widest + 8;
  }
  repaint();

  int scroll = verticalScrollBar()->width();
  if (scroll > 50) scroll = 16;
  int spare = kTableWidth - total - 2 * frameWidth() - scroll - 1;

  // Columns holding a checkable cell keep their width; when every column
  // does, there is nobody to give the spare width to and it stays unused.
  const int visible = visibleColumnCount();
  std::vector<int> takers;
  for (int c = 0; c < visible; ++c) {
    bool checkable = false;
    for (int r = 0; r < rows && !checkable; ++r) checkable = is_checkable(item(r, c));
    if (!checkable) takers.push_back(c);
  }
  if (!takers.empty() && spare > 0) {
    const int per_column = spare / static_cast<int>(takers.size());
    int rest = spare % static_cast<int>(takers.size());
    for (int c : takers) {
      // One pixel at a time from column 0 on gives the first `rest` columns
      // one pixel more than the others.
      setColumnWidth(c, columnWidth(c) + per_column + (rest > 0 ? 1 : 0));
      if (rest > 0) --rest;
    }
  }

  // One height for every row, whatever their number: the header's default
  // covers them all without a pass over each row.
  const int height = metrics.height() + 4;
  verticalHeader()->setMinimumSectionSize(std::min(height, verticalHeader()->minimumSectionSize()));
  verticalHeader()->setDefaultSectionSize(height);
}
