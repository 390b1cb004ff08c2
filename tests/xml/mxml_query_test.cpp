// Name search and path queries.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mxml_test_support.h"

using namespace mxml_test;

namespace {

const char *const kInstallerXml =
    "<?xml version=\"1.0\"?>\n"
    "<Installer>\n"
    "\t<OSType>MacOSX</OSType>\n"
    "\t<Package>\n\t\t<product>Server</product>\n"
    "\t\t<History>\n\t\t\t<Entry><type>upgrade</type></Entry>\n\t\t</History>\n\t</Package>\n"
    "\t<Other>\n\t\t<Package><product>Nested</product></Package>\n\t</Other>\n"
    "\t<PACKAGE>\n\t\t<Product>Client</Product>\n\t</PACKAGE>\n"
    "</Installer>\n";

class MxmlQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    parsed_ = parse(kInstallerXml);
    ASSERT_NE(parsed_.doc, nullptr) << parsed_.err;
    base_ = parsed_.doc.get();
    root_ = child(base_, 1);
  }
  // The text of each match's first child, or its name when it has none.
  static std::vector<std::string> texts(const std::vector<MXML_NODE *> &nodes) {
    std::vector<std::string> out;
    for (MXML_NODE *n : nodes) {
      MXML_NODE *first = tag(n)->num_branches > 0 ? child(n, 0) : nullptr;
      out.push_back(first != nullptr && first->type == MXML_TYPE_DATA ? data(first) : name(n));
    }
    return out;
  }
  Parsed parsed_;
  MXML_NODE *base_ = nullptr;
  MXML_NODE *root_ = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(MxmlQuery, PathsFromBaseAndFromRoot) {
  struct Case {
    bool from_root;
    const char *path;
    const char *separator;
    Names expect;
  } cases[] = {
      {false, "Installer:Package", nullptr, {"Package", "PACKAGE"}},
      {true, "Installer:Package", nullptr, {"Package", "PACKAGE"}},
      {true, "Package", nullptr, {"Package", "PACKAGE"}},
      {false, "installer:package:PRODUCT", nullptr, {"Server", "Client"}},
      {false, "Installer:Other:Package:product", nullptr, {"Nested"}},
      {true, "Installer", nullptr, {"Installer"}},  // the start node itself
      {false, "Installer:OSType", nullptr, {"MacOSX"}},
      {false, "Package", nullptr, {}},  // only the node itself and its children
      {false, "Installer::Package", nullptr, {}},
      {false, "Installer:", nullptr, {}},
      {false, "", nullptr, {}},
      {false, "xml", nullptr, {"xml"}},  // instructions match by name
      {false, "Installer::Package", "::", {"Package", "PACKAGE"}},
      {false, "Installer/Package/product", "/", {"Server", "Client"}},
      {false, "Installer:Package", "", {}},
  };
  for (const auto &c : cases) {
    const auto found = query(c.from_root ? root_ : base_, c.path, c.separator);
    EXPECT_EQ(texts(found), c.expect) << c.path << (c.from_root ? " from root" : " from base");
    for (MXML_NODE *n : found) EXPECT_NE(n->type, MXML_TYPE_DATA);
  }
  int count = -1;
  EXPECT_EQ(MXML_node_scan_matches(nullptr, "Installer", &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(MXML_node_scan_matches(base_, nullptr, &count), nullptr);
  EXPECT_EQ(query(base_, "Installer:Package"), query(base_, "Installer:Package", ":"));
}

// A repeated name matches the element found by the first component as well as
// its children of that name.
TEST(MxmlQueryRepeated, RepeatedComponentMatchesItselfAndChildren) {
  Parsed p = parse("<a><a><a/></a></a>");
  MXML_NODE *a1 = child(p.doc.get(), 0);
  MXML_NODE *a2 = child(a1, 0);
  EXPECT_EQ(query(p.doc.get(), "a:a"), (std::vector<MXML_NODE *>{a1, a2}));
  EXPECT_EQ(query(a1, "a"), (std::vector<MXML_NODE *>{a1, a2}));
}

TEST_F(MxmlQuery, NameSearchWalksPreOrderWithDepthAndAfterNode) {
  auto next = [&](const char *name, MXML_NODE *after, int limit) {
    return MXML_node_scan_tagname_next(base_, name, after, limit);
  };
  MXML_NODE *package = child(root_, 1);
  MXML_NODE *nested = child(child(root_, 2), 0);
  MXML_NODE *last = child(root_, 3);
  EXPECT_EQ(next("package", nullptr, -1), package);
  EXPECT_EQ(next("package", package, -1), nested);
  EXPECT_EQ(next("package", nested, -1), last);
  EXPECT_EQ(next("package", last, -1), nullptr);
  EXPECT_EQ(next("package", nullptr, 1), nullptr);  // packages are at depth 2
  EXPECT_EQ(next("package", nullptr, 2), package);
  EXPECT_EQ(next("package", package, 2), last);  // nested one is at depth 3
  EXPECT_EQ(next("type", nullptr, 4), nullptr);
  EXPECT_NE(next("type", nullptr, 5), nullptr);
  // After-node never met (a node of another document): no result.
  Parsed other = parse("<Package/>");
  EXPECT_EQ(next("package", child(other.doc.get(), 0), -1), nullptr);
  // The start node matches itself, unless it is the after-node.
  EXPECT_EQ(MXML_node_scan_tagname_next(package, "Package", nullptr, 0), package);
  EXPECT_EQ(MXML_node_scan_tagname_next(package, "Package", package, 0), nullptr);
  // DATA nodes neither match nor are searched; no name, no result.
  EXPECT_EQ(MXML_node_scan_tagname_next(child(child(root_, 0), 0), "OSType", nullptr, -1), nullptr);
  EXPECT_EQ(next("", nullptr, -1), nullptr);
  EXPECT_EQ(next(nullptr, nullptr, -1), nullptr);
  EXPECT_EQ(MXML_node_scan_tagname_next(nullptr, "a", nullptr, -1), nullptr);
}

}  // namespace
