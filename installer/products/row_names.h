// The names of offered product rows: they are stored in installer.xml and
// shown on the terminal, so a row whose names hold control characters, or
// characters XML 1.0 does not allow, is refused.
#pragma once

#include <string>
#include <vector>

#include "i_license_list.h"

namespace korvane {

// Frees what one row holds (not the row itself).
void free_row_contents(i_license_list &row);

// Removes from the list (freeing them) the rows whose product, display name,
// computer name or dependency names hold a control character (direction
// marks included) or a character XML 1.0 does not allow; answers one message
// per removed row, naming its position (from 1), its id and the fault.
std::vector<std::string> refuse_rows_with_unfit_names(i_license_list *rows, int *count);

}  // namespace korvane
