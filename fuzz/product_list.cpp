// Product lists of an offline directory and the installed list, merged as the
// engine does, and the download file of a release.
#include <string>

#include "installer_licenses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  const std::string text(reinterpret_cast<const char *>(data), size);
  char err[256];
  i_license_list *rows = nullptr;
  int count = 0;
  if (i_retrieve_licenses_xml(&rows, &count, text.c_str(), err, sizeof err) == 1) {
    i_crossreference_installed(&rows, &count, text.c_str(), err, sizeof err);
    i_retrieve_licenses_free(rows, count);
  }
  std::free(i_retrieve_downloadfile_xml(text.c_str(), 1, 1, 0, 0, err, sizeof err));
  return 0;
}
