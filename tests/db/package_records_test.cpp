/*
 * Tests the functions that edit package records in installer.xml, using the DbTest fixture. Each
 * test seeds the file with write_xml, or with write_raw for text that is not a valid installer
 * file. It then calls C entry points that answer 1 on success, or 0 with a message in err. The
 * result is checked on the file text, mostly through compact_xml, or by reading the values back.
 * Failure cases compare read_xml before and after, so they prove the file is left byte for byte as
 * it was.
 */
#include <regex>

#include "db_fixture.h"
#include "installer_licenses.h"

namespace {

// The const_cast only fits the struct's char* member. The struct keeps the pointer, not a copy, so
// the product string must outlive the returned value.
i_productversion pv(const char *product, int a, int b, int c) {
  return {const_cast<char *>(product), a, b, c};
}

// The search resumes at at + 1, not past the match, so overlapping matches count: "aaa" holds "aa"
// twice.
int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// Null arguments still produce their child elements. Alpha has a null compname, and Beta a null
// path and file name. The regex accepts both the self-closing and the open-close form of an empty
// element, and any digits as the timestamp.
TEST_F(DbTest, InsertAppendsPackagesInOrderWithAllChildren) {
  write_xml("");
  auto a = pv("Alpha", 1, 2, 3);
  auto b = pv("Beta", 4, 5, 6);
  ASSERT_EQ(i_installer_insertpackageinfo(&a, nullptr, 7, "/opt/a", "alpha.radiv", err, sizeof err), 1) << err;
  ASSERT_EQ(i_installer_insertpackageinfo(&b, "host", 8, nullptr, nullptr, err, sizeof err), 1) << err;
  const std::string xml = compact_xml();
  EXPECT_TRUE(std::regex_search(
      xml, std::regex("<Package><product>Alpha</product><compname\\s*/?>(</compname>)?"
                      "<license_id>7</license_id><type>initial_install</type><timestamp>[0-9]+</timestamp>"
                      "<VersionMajor>1</VersionMajor><VersionMinor>2</VersionMinor>"
                      "<VersionRelease>3</VersionRelease><InstallPath>/opt/a</InstallPath>"
                      "<RadivName>alpha.radiv</RadivName><History\\s*/?>(</History>)?</Package>")))
      << xml;
  // New records go after existing ones, so call order is file order.
  EXPECT_LT(xml.find("Alpha"), xml.find("Beta"));
  EXPECT_EQ(count_of(xml, "<Package>"), 2);
}

// A file whose root is not the installer element is refused before any write.
TEST_F(DbTest, InsertWithoutInstallerElementFails) {
  write_raw("<Other/>");
  auto a = pv("Alpha", 1, 2, 3);
  EXPECT_EQ(i_installer_insertpackageinfo(&a, "c", 1, "", "", err, sizeof err), 0);
  EXPECT_STREQ(err, "invalid installer.xml file");
  EXPECT_EQ(read_xml(), "<Other/>");
}

// Tracks the record's type and History across two updates.
TEST_F(DbTest, UpdateKeepsHistoryAndSetsType) {
  write_xml("");
  auto v1 = pv("Alpha", 1, 2, 3);
  ASSERT_EQ(i_installer_insertpackageinfo(&v1, "c", 7, "/opt/a", "old.radiv", err, sizeof err), 1);
  // Same version: a reinstall; matched by product although the id differs.
  ASSERT_EQ(i_installer_updatepackageinfo(&v1, "c2", 9, "", err, sizeof err), 1) << err;
  std::string xml = compact_xml();
  EXPECT_NE(xml.find("<type>reinstall</type>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<license_id>9</license_id>"), std::string::npos);
  EXPECT_NE(xml.find("<RadivName>old.radiv</RadivName>"), std::string::npos);  // empty name keeps it
  // Raising the minor version from 2 to 3 makes the type upgrade, and a non-empty file name
  // replaces the old one.
  auto v2 = pv("Alpha", 1, 3, 0);
  ASSERT_EQ(i_installer_updatepackageinfo(&v2, "c2", 9, "new.radiv", err, sizeof err), 1) << err;
  xml = compact_xml();
  EXPECT_NE(xml.find("<type>upgrade</type>"), std::string::npos);
  EXPECT_NE(xml.find("<RadivName>new.radiv</RadivName>"), std::string::npos);
  // Each History entry holds the type and version the record had before that update:
  // initial_install 1.2.3, then reinstall 1.2.3. The current type lives on the Package itself.
  EXPECT_TRUE(std::regex_search(
      xml, std::regex("<History><Entry><timestamp>[0-9]+</timestamp><type>initial_install</type>"
                      "<VersionMajor>1</VersionMajor><VersionMinor>2</VersionMinor><VersionRelease>3</VersionRelease>"
                      "</Entry><Entry><timestamp>[0-9]+</timestamp><type>reinstall</type>"
                      "<VersionMajor>1</VersionMajor><VersionMinor>2</VersionMinor><VersionRelease>3</VersionRelease>"
                      "</Entry></History>")))
      << xml;
}

// An empty record set gives the generic invalid-file message. A set without the product gives the
// not-found messages.
TEST_F(DbTest, UpdateAndRemoveFailuresLeaveTheFile) {
  write_xml("");
  auto a = pv("Alpha", 1, 0, 0);
  EXPECT_EQ(i_installer_updatepackageinfo(&a, "", 1, "", err, sizeof err), 0);
  EXPECT_STREQ(err, "invalid installer.xml file");
  write_xml("<Package><product>Beta</product><license_id>3</license_id></Package>");
  const std::string before = read_xml();
  EXPECT_EQ(i_installer_updatepackageinfo(&a, "", 1, "", err, sizeof err), 0);
  EXPECT_STREQ(err, "unable to locate matching license to update in installer.xml");
  EXPECT_EQ(i_installer_removepackageinfo(1, "Alpha", err, sizeof err), 0);
  EXPECT_STREQ(err, "unable to locate matching license to remove from installer.xml");
  // Neither failed update nor failed removal rewrote the file.
  EXPECT_EQ(read_xml(), before);
}

// With id -1, removal matches by product, case-insensitively ("tool" finds "Tool"). It takes only
// records whose license_id is also -1.
TEST_F(DbTest, RemoveByMinusOneTakesOnlyThatProduct) {
  write_xml(
      "<Package><product>Installer</product><license_id>-1</license_id></Package>"
      "<Package><product>Tool</product><license_id>5</license_id></Package>"
      "<Package><product>Tool</product><license_id>-1</license_id></Package>"
      "<Package><product>Other</product><license_id>-1</license_id></Package>");
  ASSERT_EQ(i_installer_removepackageinfo(-1, "tool", err, sizeof err), 1) << err;
  std::string xml = compact_xml();
  EXPECT_NE(xml.find("<product>Installer</product>"), std::string::npos);
  EXPECT_NE(xml.find("<license_id>5</license_id>"), std::string::npos);
  EXPECT_NE(xml.find("<product>Other</product>"), std::string::npos);
  // Of the four records, only Tool with id -1 went. Tool with id 5, Installer and Other all stay.
  EXPECT_EQ(count_of(xml, "<Package>"), 3);
  // Nothing else carries Tool with id -1 now: another removal by -1 fails.
  EXPECT_EQ(i_installer_removepackageinfo(-1, "Tool", err, sizeof err), 0);
  // A real id still removes by id.
  ASSERT_EQ(i_installer_removepackageinfo(5, "whatever", err, sizeof err), 1);
  EXPECT_EQ(read_xml().find("<license_id>5</license_id>"), std::string::npos);
}

// Removing the Installer product, in any letter case, answers 1. It leaves even a file that is not
// XML exactly as it was.
TEST_F(DbTest, InstallerIsNeverRemovedAndFileUntouched) {
  write_raw("not even xml");
  EXPECT_EQ(i_installer_removepackageinfo(-1, "iNsTaLLeR", err, sizeof err), 1);
  EXPECT_EQ(read_xml(), "not even xml");
}

// No match is not an error: the call answers 1 and writes nothing.
TEST_F(DbTest, AppendDataSetsFieldsOrLeavesFileWhenNoMatch) {
  write_xml("<Package><product>Alpha</product><license_id>7</license_id></Package>");
  const std::string before = read_xml();
  EXPECT_EQ(i_installer_appendpkgdata(99, "Nope", "Name", "a;b", err, sizeof err), 1);
  EXPECT_EQ(read_xml(), before);
  // A null product matches by id 7 alone. The & in the display name is stored as &amp;.
  ASSERT_EQ(i_installer_appendpkgdata(7, nullptr, "Alpha & Co", "x;y", err, sizeof err), 1);
  const std::string xml = compact_xml();
  EXPECT_NE(xml.find("<display_name>Alpha &amp; Co</display_name><install_dep>x;y</install_dep>"),
            std::string::npos)
      << xml;
}

// The compname and proxy host carry markup, including a closing Package tag. They are stored as
// entities, so the file still holds exactly one Package. A 605-character path is stored in full.
TEST_F(DbTest, OddValuesAreEscapedAndLongValuesKeptWhole) {
  write_xml("");
  const std::string odd = "a<b>&\"c'</Package><x>";
  const std::string longpath = "/opt/" + std::string(600, 'p');
  auto a = pv("Alpha", 1, 0, 0);
  ASSERT_EQ(i_installer_insertpackageinfo(&a, odd.c_str(), 1, longpath.c_str(), nullptr, err, sizeof err), 1);
  ASSERT_EQ(i_installer_updateproxy(1, odd.c_str(), 8080, "u", "p&w", "", err, sizeof err), 1);
  const std::string xml = compact_xml();
  EXPECT_EQ(count_of(xml, "<Package>"), 1) << xml;
  EXPECT_NE(xml.find(longpath), std::string::npos);
  Owned host, user, pass, nets;
  int type = -1;
  uint16_t port = 0;
  // The proxy reader returns the values as given, not their entity form. The empty local-nets
  // string comes back as nullptr.
  ASSERT_EQ(i_installer_retrproxy(&type, &host.p, &port, &user.p, &pass.p, &nets.p, err, sizeof err), 1);
  EXPECT_EQ(host.str(), odd);
  EXPECT_EQ(pass.str(), "p&w");
  EXPECT_EQ(nets.p, nullptr);
}

// Values are stored with XML entities; the product list, which reads the same
// file, must see the values that were given, not their stored form.
TEST_F(DbTest, ProductListReadsStoredValuesAsGiven) {
  write_xml("");
  auto a = pv("R&D <Tools>", 1, 2, 3);
  ASSERT_EQ(i_installer_insertpackageinfo(&a, "Tom's \"box\"", 7, "/opt/R&D", "r&d.marc", err,
                                          sizeof err), 1) << err;
  // The record is matched by id 7 and by its own unescaped product name.
  ASSERT_EQ(i_installer_appendpkgdata(7, a.product, "R&D", "A&B;C<D", err, sizeof err), 1) << err;
  // Confirms the text on disk is escaped, so the readers below must unescape it.
  ASSERT_NE(read_xml().find("/opt/R&amp;D"), std::string::npos) << read_xml();

  // Both readers take the same file and must give the same unescaped fields.
  for (auto read : {i_retr_installed_licenses_byfile, i_crossreference_installed_byfile}) {
    i_license_list *rows = nullptr;
    int count = 0;
    ASSERT_EQ(read(&rows, &count, xml_path().c_str(), err, sizeof err), 1) << err;
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(rows[0].product, "R&D <Tools>");
    EXPECT_STREQ(rows[0].compname, "Tom's \"box\"");
    EXPECT_STREQ(rows[0].display_name, "R&D");
    EXPECT_STREQ(rows[0].install_path, "/opt/R&D");
    EXPECT_STREQ(rows[0].radiv_name, "r&d.marc");
    if (read == i_retr_installed_licenses_byfile) {  // the cross-reference takes no dependencies
      // install_dep is split on ';', so "A&B;C<D" becomes two entries: "A&B" and "C<D".
      ASSERT_TRUE(rows[0].install_dep && rows[0].install_dep[0] && rows[0].install_dep[1]);
      EXPECT_STREQ(rows[0].install_dep[0], "A&B");
      EXPECT_STREQ(rows[0].install_dep[1], "C<D");
    }
    // The rows are freed with the count the reader reported.
    i_retrieve_licenses_free(rows, count);
  }
}
