// Product lists: the offline file, installer.xml, cross-reference and order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "installer/products/license_sort.h"
#include "installer_licenses.h"

namespace {

// Owns the rows a list call allocates and frees them with their count when the test scope ends,
// even after an early ASSERT return.
struct Rows {
  i_license_list *rows = nullptr;
  int count = 0;
  ~Rows() { i_retrieve_licenses_free(rows, count); }
};

std::string license(const std::string &fields) { return "<License>" + fields + "</License>"; }
std::string offline(const std::string &licenses) { return "<LicenseList>" + licenses + "</LicenseList>"; }

TEST(ProductLists, VersionAndExtensionParsers) {
  struct Case {
    const char *text;
    int ok, major, minor, release;
  } cases[] = {{"1.2.3", 1, 1, 2, 3}, {"1.2.3.4", 1, 1, 2, 3}, {"2.1", 0, 2, 1, 0}, {"7", 0, 7, 0, 0}, {nullptr, 0, 0, 0, 0}};
  for (const auto &c : cases) {
    int a = 9, b = 9, r = 9;
    EXPECT_EQ(i_parse_version(c.text, &a, &b, &r), c.ok);
    EXPECT_EQ((std::vector<int>{a, b, r}), (std::vector<int>{c.major, c.minor, c.release}));
  }
  int n = 0;
  // Items split on ';' and each on '='; an item without '=' gets a null ext. For example, "a=b;c"
  // gives a→b and c→null.
  i_osext *pairs = i_parse_osexts("a=b;c", &n);
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(pairs[0].name, "a");
  EXPECT_STREQ(pairs[0].ext, "b");
  EXPECT_STREQ(pairs[1].name, "c");
  EXPECT_EQ(pairs[1].ext, nullptr);
  i_free_osexts(pairs, n);
  // Only empty items yield a null result; n is not checked after it.
  EXPECT_EQ(i_parse_osexts(";;", &n), nullptr);
}

// The 2.1 beta still lands as {2, 1} although i_parse_version returns 0 for it. A row holding only
// an id gets null strings and zero versions.
TEST(ProductLists, OfflineRows) {
  Rows r;
  char err[128] = "";
  std::string xml = offline(license("<id>5</id><group_id>2</group_id><product>gw</product><opsys>MacOSX-ppc</opsys>"
                                    "<max_release_version>1.2.3</max_release_version><max_beta_version>2.1</max_beta_version>"
                                    "<install_dep>a;b</install_dep><osexts>x=y</osexts>") +
                            license("<id>6</id>"));
  ASSERT_EQ(i_retrieve_licenses_xml(&r.rows, &r.count, xml.c_str(), err, sizeof err), 1) << err;
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(r.rows[0].id, 5);
  EXPECT_STREQ(r.rows[0].product, "gw");
  EXPECT_EQ(r.rows[0].max_beta[0], 2);
  EXPECT_EQ(r.rows[0].max_beta[1], 1);
  EXPECT_STREQ(r.rows[0].install_dep[1], "b");
  EXPECT_EQ(r.rows[0].osext_count, 1);
  EXPECT_EQ(r.rows[1].product, nullptr);
  EXPECT_EQ(r.rows[1].max_beta[0], 0);

  Rows none;
  // A null document and a list with no License elements fail with different messages.
  EXPECT_EQ(i_retrieve_licenses_xml(&none.rows, &none.count, nullptr, err, sizeof err), 0);
  EXPECT_STREQ(err, "XML license profile blank");
  EXPECT_EQ(i_retrieve_licenses_xml(&none.rows, &none.count, "<LicenseList/>", err, sizeof err), 0);
  EXPECT_STREQ(err, "No licenses");
}

TEST(ProductLists, ArchiveLookup) {
  std::string xml = offline(license(
      "<id>5</id><files><file version=\"1.2.3\" ext=\"x\">ext.marc</file><file version=\"1.02.3\">pad.marc</file>"
      "<file version=\"1.2.3\">plain.marc</file></files>"));
  char err[128] = "";
  char *name = i_retrieve_downloadfile_xml(xml.c_str(), 5, 1, 2, 3, err, sizeof err);
  ASSERT_NE(name, nullptr) << err;
  EXPECT_STREQ(name, "plain.marc");
  std::free(name);
  struct Case {
    int id, major;
    const char *message;
  } cases[] = {{7, 1, "No matching license"}, {5, 9, "file matching version/ext not found"}};
  for (const auto &c : cases) {
    EXPECT_EQ(i_retrieve_downloadfile_xml(xml.c_str(), c.id, c.major, 2, 3, err, sizeof err), nullptr);
    EXPECT_STREQ(err, c.message);
  }
  EXPECT_EQ(i_retrieve_downloadfile_xml(offline(license("<id>5</id>")).c_str(), 5, 1, 2, 3, err, sizeof err), nullptr);
  EXPECT_STREQ(err, "No keys found");
}

// The installer has license_id -1, and the second package's id 42 has no offline row, so it is an
// orphan.
const char *kInstalled =
    "<Installer><OSType>MacOSX</OSType><Arch>ppc</Arch>"
    "<Package><license_id>-1</license_id><product>installer</product><compname>box</compname>"
    "<VersionMajor>1</VersionMajor><VersionMinor>0</VersionMinor><VersionRelease>20</VersionRelease></Package>"
    "<Package><license_id>42</license_id><product>orphan</product><InstallPath>/opt/o</InstallPath>"
    "<VersionMajor>3</VersionMajor><RadivName>o.marc</RadivName><Timestamp>99</Timestamp></Package>"
    "</Installer>";

// Installed rows join OSType and Arch as "MacOSX-ppc" and take Timestamp as install_time.
TEST(ProductLists, InstalledRowsAndCrossReference) {
  char err[128] = "";
  Rows installed;
  ASSERT_EQ(i_retr_installed_licenses(&installed.rows, &installed.count, kInstalled, err, sizeof err), 1);
  ASSERT_EQ(installed.count, 2);
  EXPECT_STREQ(installed.rows[1].opsys, "MacOSX-ppc");
  EXPECT_EQ(installed.rows[1].install_state, 2);
  EXPECT_EQ(installed.rows[1].install_time, 99);

  Rows r;
  std::string xml = offline(license("<id>1</id><product>Installer</product><opsys>Linux-x86</opsys>") +
                            license("<id>2</id><product>Installer</product><opsys>MacOSX-ppc</opsys>") +
                            license("<id>3</id><product>gw</product><opsys>MacOSX-ppc</opsys><group_id>4</group_id>"));
  ASSERT_EQ(i_retrieve_licenses_xml(&r.rows, &r.count, xml.c_str(), err, sizeof err), 1);
  // Three offline rows plus the appended orphan give four. The expected order puts installed rows
  // first, then the same platform, then the other platform. The orphan carries its RadivName, and
  // VersionMajor becomes max_release[0].
  ASSERT_EQ(i_crossreference_installed(&r.rows, &r.count, kInstalled, err, sizeof err), 1);
  ASSERT_EQ(r.count, 4);
  // Installed rows first: the installer of this platform and the appended orphan.
  EXPECT_EQ(r.rows[0].install_state != 0 && r.rows[1].install_state != 0, true);
  std::vector<std::string> order;
  for (int k = 0; k < r.count; ++k) order.push_back(std::string(r.rows[k].product) + "/" + r.rows[k].opsys);
  EXPECT_EQ(order, (std::vector<std::string>{"Installer/MacOSX-ppc", "orphan/MacOSX-ppc", "gw/MacOSX-ppc", "Installer/Linux-x86"}));
  EXPECT_STREQ(r.rows[1].radiv_name, "o.marc");
  EXPECT_EQ(r.rows[1].max_release[0], 3);

  Rows untouched;
  ASSERT_EQ(i_retrieve_licenses_xml(&untouched.rows, &untouched.count, xml.c_str(), err, sizeof err), 1);
  // An empty Installer still returns 1 but leaves a note in err, and the rows keep their first
  // position.
  ASSERT_EQ(i_crossreference_installed(&untouched.rows, &untouched.count, "<Installer/>", err, sizeof err), 1);
  EXPECT_STREQ(err, "no installed licenses");
  EXPECT_EQ(untouched.rows[0].id, 1);
}

// After both calls, the row with id 7 is gone whichever field carries the control byte, while rows
// 1 and 3 stay. Entities are decoded exactly once, and the multibyte compname comes back byte for
// byte.
TEST(ProductLists, OfflineTextsAreDecodedOnceAndRowsWithControlNamesRefused) {
  char err[128] = "";
  // Which field holds the control character; the rows around it stay.
  const char *cases[] = {
      "<product>g\x1b[2Jw</product>", "<display_name>a\tb</display_name>",
      "<compname>pc\x7f</compname>",  "<install_dep>ok;d\x01ep</install_dep>",
      // C1 controls: the 8-bit CSI as UTF-8 and as a byte of its own.
      "<display_name>Demo \xc2\x9b" "31mServer</display_name>", "<product>g\x9bw</product>",
  };
  for (const char *fields : cases) {
    Rows r;
    const std::string xml =
        offline(license("<id>1</id><product>R&amp;D</product>"
                        "<display_name>R&amp;D &lt;beta&gt; &amp;amp;</display_name>"
                        "<compname>\xc5\x9bwit \xd1\x80</compname>") +
                license(std::string("<id>7</id>") + fields) + license("<id>3</id><product>x</product>"));
    ASSERT_EQ(i_retrieve_licenses_xml(&r.rows, &r.count, xml.c_str(), err, sizeof err), 1) << err;
    ASSERT_EQ(i_crossreference_installed(&r.rows, &r.count, "<Installer/>", err, sizeof err), 1);
    ASSERT_EQ(r.count, 2) << fields;
    EXPECT_EQ(r.rows[0].id, 1);
    EXPECT_EQ(r.rows[1].id, 3);
    EXPECT_STREQ(r.rows[0].product, "R&D");
    // One decoding: an escaped entity stays an entity's text.
    EXPECT_STREQ(r.rows[0].display_name, "R&D <beta> &amp;");
    EXPECT_STREQ(r.rows[0].compname, "\xc5\x9bwit \xd1\x80");
  }
}

// const_cast only because the struct fields are char *. These rows point at literals and caller
// arrays, so they must never reach i_retrieve_licenses_free.
i_license_list row(int state, const char *opsys, int group, const char *product, char **deps = nullptr) {
  i_license_list r{};
  r.install_state = state;
  r.opsys = const_cast<char *>(opsys);
  r.group_id = group;
  r.product = const_cast<char *>(product);
  r.install_dep = deps;
  return r;
}

// Expected order: the installed row, then g7, which shares its group 7, then the other MacOSX-ppc
// rows m3 and m5, then Aix and Linux.
TEST(ProductLists, SortRules) {
  std::vector<i_license_list> rows = {
      row(0, "Linux-x86", 1, "l1"), row(0, "MacOSX-ppc", 5, "m5"), row(0, "MacOSX-ppc", 3, "m3"),
      row(0, "Aix-ppc", 2, "a2"),   row(0, "MacOSX-ppc", 7, "g7"), row(1, "MacOSX-ppc", 7, "inst"),
  };
  korvane::sort_licenses(rows.data(), int(rows.size()));
  std::vector<std::string> order;
  for (const auto &r : rows) order.push_back(r.product);
  EXPECT_EQ(order, (std::vector<std::string>{"inst", "g7", "m3", "m5", "a2", "l1"}));

  char a[] = "a", b[] = "b";
  char *needs_b[] = {b, nullptr};
  char *needs_a[] = {a, nullptr};
  std::vector<i_license_list> cycle = {row(0, "MacOSX-ppc", 1, "a", needs_b), row(0, "MacOSX-ppc", 1, "b", needs_a)};
  // Two rows that need each other return 10. A one-way dependency puts b before a, and an empty
  // null list returns 1.
  EXPECT_EQ(korvane::sort_licenses(cycle.data(), 2), 10);
  std::vector<i_license_list> dep = {row(0, "MacOSX-ppc", 1, "a", needs_b), row(0, "MacOSX-ppc", 1, "b")};
  korvane::sort_licenses(dep.data(), 2);
  EXPECT_STREQ(dep[0].product, "b");
  EXPECT_EQ(korvane::sort_licenses(nullptr, 0), 1);
}

}  // namespace
