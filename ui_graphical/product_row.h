// What the product table shows of one product row and which toolbar actions
// a row offers, apart from the widgets so both can be checked on their own.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include "i_license_list.h"

namespace gui {

// The six column headers.
QStringList product_headers();

// The status text and background colour of a row status.
QString status_text(int status);
QColor status_colour(int status);

// "License ID", "Product", "OS", "Status", "Ver Inst", "Latest Ver".
QStringList product_cells(const i_license_list &row, int status);

// The "Latest Ver" text: the newer valid beta with " (beta)", else the
// official release, with " (N/A)" for a row of another platform.
QString latest_version_text(const i_license_list &row, int status);

struct Offer {
  bool install = false;
  bool reinstall = false;
  bool uninstall = false;
  bool upgrade = false;
};

// The actions a selected row offers, from the texts of its cells.
Offer offered_actions(const QString &os, const QString &status, const QString &installed,
                      const QString &latest);

}  // namespace gui
