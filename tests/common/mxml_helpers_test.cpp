/*
 * Tests two XML helpers against documents parsed from text: reading the first value found along a
 * colon-separated element path, and replacing or adding the text of a child element. Document
 * parses in its constructor and frees the tree in its destructor. It also gives the serialized
 * output and the first Installer element found by a scan. Each case builds a fresh tree and
 * compares the result byte for byte.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "installer_common.h"

namespace {

// Owns one parsed tree, and the implicit copy would make two owners of the same tree, so each case
// constructs its own Document rather than copying one.
struct Document {
  explicit Document(const std::string &text) {
    char err[256] = "";
    // When parsing fails, base stays null and the expectation prints the parser's message; the
    // destructor then has nothing to free.
    base = MXML_parse(text.c_str(), static_cast<int32_t>(text.size()), err, sizeof err);
    EXPECT_NE(base, nullptr) << err;
  }
  ~Document() {
    char err[256];
    if (base) MXML_free_node(base, err, sizeof err);
  }
  std::string output() const {
    uint32_t len = 0;
    char err[256];
    char *text = MXML_output(&len, base, err, sizeof err);
    // The length comes from len rather than a terminator, and a null result is turned into an
    // empty string.
    std::string out(text ? text : "", len);
    std::free(text);
    return out;
  }
  MXML_NODE *root() const {
    int count = 0;
    // The first match of the scan is kept, or null when there is none; only the match array is
    // freed, because the node itself still belongs to base.
    MXML_NODE **m = MXML_node_scan_matches(base, "Installer", &count);
    MXML_NODE *r = count ? m[0] : nullptr;
    std::free(m);
    return r;
  }
  MXML_NODE *base = nullptr;
};

std::string or_null(const char *s) { return s ? s : "(null)"; }

}  // namespace

TEST(MxmlHelpers, GrabFirstValue) {
  Document doc("<Installer><InstallPath>/opt/k</InstallPath><InstallPath>/second</InstallPath>"
               "<Empty/><Mixed><a>1</a>text</Mixed></Installer>");
  // A value is found only for an element whose content is text alone. Empty, mixed and missing
  // elements give null, and of the two InstallPath elements the first one wins.
  struct Case { const char *path; const char *value; } cases[] = {
      {"Installer:InstallPath", "/opt/k"}, {"Installer:Empty", nullptr},
      {"Installer:Mixed", nullptr},       {"Installer:Missing", nullptr},
      {"Installer:Mixed:a", "1"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(or_null(i_mxml_grab_first_value(doc.base, c.path)), or_null(c.value)) << c.path;
  // A null tree or a null path gives null rather than a lookup.
  EXPECT_EQ(i_mxml_grab_first_value(nullptr, "Installer"), nullptr);
  EXPECT_EQ(i_mxml_grab_first_value(doc.base, nullptr), nullptr);
}

TEST(MxmlHelpers, ReplaceData) {
  // Replacing with non-empty text returns 1; empty text returns 0 and leaves an empty element. A
  // name not present is appended as a new child, left empty when the text is null. The output is
  // indented with tabs and ends each line with a newline.
  struct Case { const char *name, *text; int result; const char *document; } cases[] = {
      {"email", "new@x", 1, "<Installer>\n\t<email>new@x</email>\n\t<empty/>\n</Installer>\n"},
      {"email", "", 0, "<Installer>\n\t<email/>\n\t<empty/>\n</Installer>\n"},
      {"empty", "t", 1, "<Installer>\n\t<email>old</email>\n\t<empty>t</empty>\n</Installer>\n"},
      {"added", nullptr, 0, "<Installer>\n\t<email>old</email>\n\t<empty/>\n\t<added/>\n</Installer>\n"},
      {"added", "v", 1,
       "<Installer>\n\t<email>old</email>\n\t<empty/>\n\t<added>v</added>\n</Installer>\n"},
  };
  for (const auto &c : cases) {
    Document doc("<Installer><email>old</email><empty/></Installer>");
    EXPECT_EQ(i_mxml_replace_data(doc.root(), c.name, c.text), c.result) << c.name;
    EXPECT_EQ(doc.output(), c.document) << c.name << " " << or_null(c.text);
  }
  EXPECT_EQ(i_mxml_replace_data(nullptr, "x", "y"), 0);
}
