// package.xml of a downloaded package: the version and the file list.
#include <string>

#include "fuzz_files.h"
#include "installer_package.h"
#include "mxml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  // i_install_read_pkgxml is given the folder, not a file, so the input is written under the name
  // package.xml there.
  fuzz::write_input("package.xml", data, size);
  char err[256];
  MXML_NODE *doc = i_install_read_pkgxml(fuzz::work_dir().c_str(), err, sizeof err);
  if (!doc) return 0;
  i_productversion_free(i_productversion_fromxml(doc));
  int count = 0;
  // The file list is built against an install folder inside the work folder.
  const std::string install = fuzz::work_dir() + "/install";
  if (i_install_files_st *files = i_populate_files_st(doc, install.c_str(), fuzz::work_dir().c_str(), &count, err, sizeof err))
    i_install_files_free(files, count);
  MXML_free_node(doc, err, sizeof err);
  return 0;
}
