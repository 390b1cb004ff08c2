// The names of offered product rows: they are stored in installer.xml and
// shown on the terminal, so a row whose names hold control characters is
// refused.
#pragma once

#include <string>
#include <vector>

#include "i_license_list.h"

namespace korvane {

// Frees what one row holds (not the row itself).
void free_row_contents(i_license_list &row);

// Removes from the list (freeing them) the rows whose product, display name,
// computer name or dependency names hold a control character; answers one
// message per removed row, naming its position (from 1) and its id.
std::vector<std::string> refuse_rows_with_control_names(i_license_list *rows, int *count);

}  // namespace korvane
