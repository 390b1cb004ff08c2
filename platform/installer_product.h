// The installer's own product: its row in the product list, its record in
// installer.xml and its package.xml all carry this name. Header only, so that
// the console and the window, which link no engine code, tell its row as the
// engine does.
#pragma once

#include <strings.h>

namespace korvane {

// The name in any case; none (a null) is not it.
inline bool is_installer_product(const char *product) {
  return product && ::strcasecmp(product, "Installer") == 0;
}

}  // namespace korvane
