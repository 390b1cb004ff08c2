// The order of the product list: installed first, then this platform, then
// groups holding an installed product, platform text, group id, dependencies.
#pragma once

#include "i_license_list.h"

namespace korvane {

// The exchange passes as the product list has always been ordered: at most
// ten passes, each comparing every row with itself and every later row. The
// comparison is not a strict order, so this must never become std::sort.
// Answers the number of passes run.
int sort_licenses(i_license_list *rows, int count);

}  // namespace korvane
