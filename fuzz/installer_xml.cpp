// installer.xml as found on disk: the installed-package records.
#include <string>

#include "installer_licenses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  // The copy adds the terminating NUL the C-string reader needs.
  const std::string text(reinterpret_cast<const char *>(data), size);
  char err[256];
  i_license_list *rows = nullptr;
  int count = 0;
  // Rows are freed only when the reader reports 1; on any other return nothing is freed.
  if (i_retr_installed_licenses(&rows, &count, text.c_str(), err, sizeof err) == 1)
    i_retrieve_licenses_free(rows, count);
  return 0;
}
