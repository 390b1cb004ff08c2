// The product page: one table row per product row, coloured by its status,
// and the row actions of the toolbar.
#include <QColor>
#include <QHeaderView>
#include <QStringList>
#include <QTableWidgetItem>

#include "installer_main.h"
#include "platform/installer_product.h"
#include "product_row.h"

namespace {

constexpr int kLicensePage = 2;

// Columns of the table.
constexpr int kIdColumn = 0;
constexpr int kOsColumn = 2;
constexpr int kStatusColumn = 3;
constexpr int kInstalledColumn = 4;
constexpr int kLatestColumn = 5;

// Marks the id cell of the installer's own row.
constexpr int kOwnRowRole = Qt::UserRole + 1;

}  // namespace

void KorvaneInstaller::licInit() {
  connect(ui.licTable, &QTableWidget::itemSelectionChanged, this,
          &KorvaneInstaller::licTableClicked);
}

void KorvaneInstaller::licClearTable() {
  for (int c = ui.licTable->columnCount() - 1; c >= 0; --c) ui.licTable->removeColumn(c);
  ui.licTable->clear();
  ui.licTable->setColumnCount(0);
  ui.licTable->setRowCount(0);
  ui.licTable->verticalHeader()->hide();
}

void KorvaneInstaller::switchLicense(i_license_list *rows, int count) {
  // The row the keyboard was on, found again by its id after the rebuild.
  const QTableWidgetItem *current = ui.licTable->item(ui.licTable->currentRow(), kIdColumn);
  const QString current_id = current ? current->text() : QString();
  tableBusy = 1;
  ui.mainStack->setCurrentIndex(kLicensePage);
  ui.titleFrame->hide();
  licClearTable();

  const QStringList headers = gui::product_headers();
  ui.licTable->setColumnCount(static_cast<int>(headers.size()));
  ui.licTable->setRowCount(rows && count > 0 ? count : 0);
  ui.licTable->setHorizontalHeaderLabels(headers);
  // Filling many rows one by one would re-lay the table at every item.
  ui.licTable->setUpdatesEnabled(false);
  for (int r = 0; rows && r < count; ++r) {
    const int status = i_determine_status(rows, r);
    const QBrush background(gui::status_colour(status));
    const QStringList cells = gui::product_cells(rows[r], status);
    for (int c = 0; c < cells.size(); ++c) {
      auto *item = new QTableWidgetItem(cells[c]);
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      item->setBackground(background);
      // The installer's own row offers no uninstall (the engine refuses it).
      if (c == kIdColumn)
        item->setData(kOwnRowRole, korvane::is_installer_product(rows[r].product));
      ui.licTable->setItem(r, c, item);
    }
  }
  ui.licTable->setUpdatesEnabled(true);
  if (rows && count > 0) ui.licTable->resizeColumnsToContents();
  keepCurrentRow(current_id);

  tableBusy = 0;
  ui.prevBtn->setEnabled(true);
  licTableClicked();
  // The keys go on from the table, not from a button the rebuild has just
  // turned dark or from a page that is no longer shown.
  if (ui.licTable->rowCount() > 0)
    ui.licTable->setFocus(Qt::OtherFocusReason);
  else
    ui.prevBtn->setFocus(Qt::OtherFocusReason);
}

void KorvaneInstaller::keepCurrentRow(const QString &id) {
  int row = 0;
  for (int r = 0; r < ui.licTable->rowCount(); ++r) {
    const QTableWidgetItem *item = ui.licTable->item(r, kIdColumn);
    if (item && item->text() == id) {
      row = r;
      break;
    }
  }
  // Current, not selected: the toolbar stays dark until the user picks a row.
  if (ui.licTable->rowCount() > 0)
    ui.licTable->selectionModel()->setCurrentIndex(ui.licTable->model()->index(row, kIdColumn),
                                                   QItemSelectionModel::NoUpdate);
}

void KorvaneInstaller::licTableClicked() {
  if (tableBusy) return;
  for (int t = 0; t < kToolCount; ++t) {
    showLook(static_cast<Tool>(t), kDisabled);
    setToolFlag(static_cast<Tool>(t), 0);
  }
  const QList<QTableWidgetItem *> selected = ui.licTable->selectedItems();
  if (selected.isEmpty()) return;
  const int row = selected.first()->row();
  auto cell = [&](int column) {
    const QTableWidgetItem *item = ui.licTable->item(row, column);
    return item ? item->text() : QString();
  };
  const gui::Offer offer =
      gui::offered_actions(cell(kOsColumn), cell(kStatusColumn), cell(kInstalledColumn),
                           cell(kLatestColumn));
  if (offer.install) enableTool(kInstallTool);
  if (offer.reinstall) enableTool(kReinstallTool);
  const QTableWidgetItem *id = ui.licTable->item(row, kIdColumn);
  const bool own_row = id && id->data(kOwnRowRole).toBool();
  if (offer.uninstall && !own_row) enableTool(kUninstallTool);
  if (offer.upgrade) enableTool(kUpgradeTool);
}

void KorvaneInstaller::rowAction(int action) {
  const QList<QTableWidgetItem *> selected = ui.licTable->selectedItems();
  if (selected.isEmpty()) return;
  // Rows are selected whole: the key is the selected row's id cell.
  const QTableWidgetItem *id = ui.licTable->item(selected.first()->row(), kIdColumn);
  if (!id) return;
  const QString key = id->text();
  for (int r = 0; r < ui.licTable->rowCount(); ++r) {
    const QTableWidgetItem *item = ui.licTable->item(r, kIdColumn);
    if (item && item->text() == key) {
      i_gui_process_action(action, r);
      return;
    }
  }
}

void KorvaneInstaller::licInstall() { rowAction(I_GUI_ACTION_INSTALL); }
void KorvaneInstaller::licReinstall() { rowAction(I_GUI_ACTION_REINSTALL); }
void KorvaneInstaller::licUninstall() { rowAction(I_GUI_ACTION_UNINSTALL); }
void KorvaneInstaller::licUpgrade() { rowAction(I_GUI_ACTION_UPGRADE); }
