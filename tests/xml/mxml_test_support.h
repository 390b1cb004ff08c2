// Small owners and helpers for the XML tree tests.
#ifndef KORVANE_TESTS_XML_MXML_TEST_SUPPORT_H
#define KORVANE_TESTS_XML_MXML_TEST_SUPPORT_H

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mxml.h"

namespace mxml_test {

// The expected messages in these tests all begin with this prefix.
inline constexpr const char *kPrefix = "../common/c/mxml(): ";

struct FreeNode {
  // Frees the whole tree without an error buffer. std::unique_ptr never calls its deleter on a
  // null pointer, so a failed parse needs no check.
  void operator()(MXML_NODE *n) const { MXML_free_node(n, nullptr, 0); }
};
using Doc = std::unique_ptr<MXML_NODE, FreeNode>;

struct Parsed {
  Doc doc;
  std::string err;
};

// err starts empty, so err stays "" unless the parser writes a message. A message can also come
// with a valid tree.
inline Parsed parse(std::string_view text) {
  char err[512] = "";
  Doc doc(MXML_parse(text.data(), static_cast<int32_t>(text.size()), err, sizeof err));
  return {std::move(doc), err};
}

// The writer's text; "" for no text.
inline std::string output(MXML_NODE *base) {
  // len is read only when the writer returns text; the buffer is then taken as exactly len bytes
  // and released with free.
  uint32_t len = 12345;
  char err[256] = "";
  char *text = MXML_output(&len, base, err, sizeof err);
  std::string out = text != nullptr ? std::string(text, len) : std::string();
  std::free(text);
  return out;
}

// Valid only for non-DATA nodes, whose payload is an MXML_TAG; child does no bounds check.
inline MXML_TAG *tag(MXML_NODE *n) { return static_cast<MXML_TAG *>(n->payload); }
inline MXML_NODE *child(MXML_NODE *n, int i) { return tag(n)->branches[i]; }
inline std::string name(MXML_NODE *n) { return tag(n)->name != nullptr ? tag(n)->name : "(none)"; }
// DATA nodes hold their text as a C string payload.
inline std::string data(MXML_NODE *n) { return static_cast<const char *>(n->payload); }

// Only the array is freed, not the nodes, which belong to the tree. With no matches the count is 0
// and the vector is empty.
inline std::vector<MXML_NODE *> query(MXML_NODE *n, const char *path, const char *sep = nullptr) {
  int count = -1;
  MXML_NODE **found = MXML_node_scan_matches_ex(n, path, &count, sep);
  std::vector<MXML_NODE *> out(found, found + count);
  std::free(found);
  return out;
}

}  // namespace mxml_test

#endif
