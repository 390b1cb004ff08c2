// installer.xml stays XML 1.0 whatever text a caller hands the writer: an edit
// with a character that XML 1.0 cannot hold fails whole and leaves the file
// as it was; what XML 1.0 allows is written.
#include <cstdlib>
#include <string>

#include "db_fixture.h"

namespace {

i_productversion pv(const char *product, int a, int b, int c) {
  return {const_cast<char *>(product), a, b, c};
}

// Whether a parser other than ours reads the file as XML 1.0.
bool xmllint_reads(const fs::path &path) {
  // The test's own folder (mkdtemp) needs no quoting beyond this.
  return std::system(("/usr/bin/xmllint --noout '" + path.string() + "'").c_str()) == 0;
}

const std::string kFuncs = "../common/c/installer/installer_main_funcs(): ";

}  // namespace

TEST_F(DbTest, TextXml10CannotHoldFailsTheEditAndLeavesTheFile) {
  write_xml("");
  auto alpha = pv("Alpha", 1, 0, 0);
  ASSERT_EQ(i_installer_insertpackageinfo(&alpha, "c", 7, "/opt/a", "a.marc", err, sizeof err), 1) << err;
  const std::string before = read_xml();
  struct Case {
    std::string held, shown;
  } cases[] = {
      {"\x1b[2J", "?[2J"}, {"\x01", "?"}, {"\x0b\x0c", "??"},  // C0 but TAB, LF and CR
      {"\xef\xbf\xbf", "?"}, {"\xef\xbf\xbe", "?"},             // U+FFFF, U+FFFE
      {"\xe9", "?"},                                            // a stray byte
      {"\xed\xa0\x80", "???"},                                  // a surrogate
      {"\xe2\x80", "??"},                                       // cut short
  };
  auto beta = pv("Beta", 2, 0, 0);
  for (const auto &c : cases) {
    const std::string path = "/opt/p" + c.held + "q";
    EXPECT_EQ(i_installer_insertpackageinfo(&beta, "c", 8, path.c_str(), "b.marc", err, sizeof err), 0)
        << c.shown;
    EXPECT_EQ(std::string(err), kFuncs + "cannot set InstallPath in installer.xml: '/opt/p" + c.shown +
                                    "q' holds a character XML 1.0 does not allow");
    // A replaced text, and a text in another element.
    const std::string compname = "c" + c.held;
    EXPECT_EQ(i_installer_updatepackageinfo(&alpha, compname.c_str(), 7, "", err, sizeof err), 0) << c.shown;
    EXPECT_EQ(std::string(err), kFuncs + "cannot set compname in installer.xml: 'c" + c.shown +
                                    "' holds a character XML 1.0 does not allow");
    EXPECT_EQ(read_xml(), before) << c.shown;
  }
  EXPECT_TRUE(xmllint_reads(xml_path()));

  // TAB, LF, DEL, C1, U+FDD0 and U+1FFFF are XML 1.0 characters.
  const std::string allowed = "/opt/p\tq\nr\x7fs\xc2\x85t\xef\xb7\x90u\xf0\x9f\xbf\xbf";
  ASSERT_EQ(i_installer_insertpackageinfo(&beta, "c", 8, allowed.c_str(), "b.marc", err, sizeof err), 1) << err;
  EXPECT_NE(read_xml().find("<InstallPath>" + allowed + "</InstallPath>"), std::string::npos) << read_xml();
  EXPECT_TRUE(xmllint_reads(xml_path())) << read_xml();
}
