// XML documents from outside (product lists, package.xml, installer.xml):
// parse, query and write back.
#include <cstdlib>
#include <string>

#include "mxml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  char err[256];
  MXML_NODE *doc = MXML_parse(text.c_str(), static_cast<int32_t>(text.size()), err, sizeof err);
  if (!doc) return 0;
  int count = 0;
  std::free(MXML_node_scan_matches(doc, "Installer:Package", &count));
  uint32_t len = 0;
  std::free(MXML_output(&len, doc, err, sizeof err));
  MXML_free_node(doc, err, sizeof err);
  return 0;
}
