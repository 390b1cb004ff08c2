/*
 * Turns one license-list row and its status into the table's six cell texts, a status label and a
 * colour. It also decides, from the cell texts alone, which toolbar actions a selected row offers.
 * The latest-version cell prefers a newer valid beta, and offered_actions reads that cell's
 * leading number back to judge upgrades.
 */
#include "product_row.h"

#include "engine_calls.h"
#include "text.h"

namespace gui {

namespace {

QString version_text(const int v[3]) {
  return QString("%1.%2.%3").arg(v[0]).arg(v[1]).arg(v[2]);
}

bool is_valid(const int v[3]) {
  // Rejects negative parts and 0.0.0, which counts as no version.
  return v[0] >= 0 && v[1] >= 0 && v[2] >= 0 && (v[0] || v[1] || v[2]);
}

bool is_newer(const int a[3], const int b[3]) {
  for (int i = 0; i < 3; ++i) {
    // The first differing part decides: for 2.1.0 against 2.0.9 the loop stops at index 1, where 1
    // > 0; equal versions are not newer.
    if (a[i] != b[i]) return a[i] > b[i];
  }
  return false;
}

}  // namespace

QStringList product_headers() {
  return {"License ID", "Product", "OS", "Status", "Ver Inst", "Latest Ver"};
}

QString status_text(int status) {
  switch (status) {
    case I_STATUS_UPGRADE: return "Upgrade Available";
    case I_STATUS_NOT_INSTALLED: return "Not Installed";
    case I_STATUS_CURRENT: return "Installed";
    case I_STATUS_OTHER_OS: return "Not Available";
    default: return QString();
  }
}

QColor status_colour(int status) {
  switch (status) {
    case I_STATUS_UPGRADE: return QColor(242, 242, 195);
    case I_STATUS_NOT_INSTALLED: return QColor(247, 201, 201);
    case I_STATUS_CURRENT: return QColor(202, 237, 195);
    case I_STATUS_OTHER_OS: return QColor(224, 224, 224);
    default: return QColor(Qt::white);
  }
}

QString latest_version_text(const i_license_list &row, int status) {
  if (is_valid(row.max_beta) && is_newer(row.max_beta, row.official_release) &&
      status != I_STATUS_OTHER_OS) {
    return version_text(row.max_beta) + " (beta)";
  }
  QString text = version_text(row.official_release);
  if (status == I_STATUS_OTHER_OS) text += " (N/A)";
  return text;
}

QStringList product_cells(const i_license_list &row, int status) {
  // An empty display name falls back to the product name.
  const char *name = i_strlen(row.display_name) > 0 ? row.display_name : row.product;
  return {
      QString::number(row.id),
      from_engine(name),
      from_engine(row.opsys),
      status_text(status),
      row.install_state != 0 ? version_text(row.installed_version) : QString(),
      latest_version_text(row, status),
  };
}

Offer offered_actions(const QString &os, const QString &status, const QString &installed,
                      const QString &latest) {
  Offer offer;
  // Only rows whose OS text contains macosx-ppc get any action.
  if (!os.contains("macosx-ppc", Qt::CaseInsensitive)) return offer;
  if (status.startsWith("Not Installed")) {
    offer.install = true;
    return offer;
  }
  offer.reinstall = true;
  offer.uninstall = true;
  if (latest.contains("N/A")) return offer;
  const qsizetype blank = latest.indexOf(' ');
  // Drops a suffix, so "2.1.0 (beta)" leaves "2.1.0", and upgrade is offered unless the installed
  // text contains it.
  const QString number = blank < 0 ? latest : latest.left(blank);
  offer.upgrade = !installed.contains(number, Qt::CaseInsensitive);
  return offer;
}

}  // namespace gui
