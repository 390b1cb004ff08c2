// Names from product lists as a user meets them: shown as written, stored
// escaped once, and refused when they hold control characters.
#include <pugixml.hpp>

#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace korvane::e2e {
namespace {

// installer.xml is XML 1.0: besides tab and line ends no control character.
bool xml10_characters(const std::string &text) {
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return false;
  return true;
}

class ProductNames : public ProgramTest {
 protected:
  std::string list_path() const { return offline() + "/offline_licenses.xml"; }
  void edit_list(const std::string &from, const std::string &to) {
    std::string list = read_file(list_path());
    const auto at = list.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ASSERT_TRUE(write_text(list_path(), list.replace(at, from.size(), to)));
  }
  void remove_license(const std::string &id) {
    std::string list = read_file(list_path());
    const auto start = list.rfind("<License>", list.find("<id>" + id + "</id>"));
    const auto end = list.find("</License>", start);
    ASSERT_NE(end, std::string::npos);
    ASSERT_TRUE(write_text(list_path(), list.erase(start, end + 10 - start)));
  }
  // demo-reports' record as an older run wrote it, with `name` for its
  // display name, and the product no longer offered.
  void old_reports_record(const std::string &name) {
    std::string xml = installer_xml();
    const std::string stored = "<display_name>Demo Reports</display_name>";
    const auto at = xml.find(stored);
    ASSERT_NE(at, std::string::npos) << xml;
    ASSERT_TRUE(write_text(root() + "/etc/korvane/installer.xml",
                           xml.replace(at, stored.size(), "<display_name>" + name + "</display_name>")));
    remove_license("102");
  }
  // The console's product table from the offline list, then Q.
  RunResult show_table() {
    return run_installed({}, "\no\n" + offline() + "\nn\nq\n");
  }
};

TEST_F(ProductNames, AmpersandAndLessThanShownAsWrittenAndStoredOnceEscaped) {
  self_install();
  // How any XML tool writes the name "Demo & <Server>".
  edit_list("<display_name>Demo Server</display_name>",
            "<display_name>Demo &amp; &lt;Server&gt;</display_name>");
  RunResult r = run_installed(unattended("-I", "demo-server"));
  ASSERT_EQ(r.status, 0) << r.out;

  const std::string xml = installer_xml();
  EXPECT_EQ(count(xml, "<display_name>Demo &amp; &lt;Server&gt;</display_name>"), 1) << xml;
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
  EXPECT_STREQ(doc.select_node("/Installer/Package[product='demo-server']/display_name")
                   .node()
                   .child_value(),
               "Demo & <Server>");

  // Offered and installed, then installed only (the list no longer offers
  // it): the table shows the name itself.
  for (bool offered : {true, false}) {
    if (!offered) remove_license("101");
    r = show_table();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("|101|Demo & <Server>"), std::string::npos) << offered << r.out;
    EXPECT_EQ(r.out.find("&amp;"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("&lt;"), std::string::npos) << r.out;
  }
}

TEST_F(ProductNames, RowsWhoseNamesHoldControlCharactersAreRefused) {
  self_install();
  // A display name that would turn the terminal red, and a product name
  // holding a control byte.
  edit_list("<display_name>Demo Server</display_name>",
            "<display_name>Demo \x1b[31mServer</display_name>");
  edit_list("<product>demo-agent</product>", "<product>demo-\x01" "agent</product>");

  RunResult r = show_table();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("product list row 1 (id 101) refused: its names hold control characters"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("product list row 3 (id 103) refused"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\x1b[31m"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("|101|"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("|102|Demo Reports"), std::string::npos) << r.out;

  r = run_installed(unattended("-I", "demo-server"));
  EXPECT_EQ(r.status, 1) << r.out;
  r = run_installed(unattended("-I", "demo-reports"));
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string xml = installer_xml();
  EXPECT_EQ(count(xml, "<product>demo-server</product>"), 0) << xml;
  EXPECT_EQ(count(xml, "<product>demo-reports</product>"), 1) << xml;
  EXPECT_TRUE(xml10_characters(xml)) << xml;

  // A record that an older run wrote with such a name, no longer offered:
  // the table shows it with the control character replaced.
  old_reports_record("Demo \x1b[32mReports");
  r = show_table();
  EXPECT_NE(r.out.find("|102|Demo ?[32mReports"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\x1b[32m"), std::string::npos) << r.out;
}

// Direction and separator marks would show a name as another one (U+202E
// turns "revres-omed" into what reads as "demo-server"), and format
// characters draw nothing (U+200B, U+FEFF) or change their neighbours: a
// name holding one is refused as the control characters are.
TEST_F(ProductNames, RowsWhoseNamesHoldDirectionMarksOrFormatCharactersAreRefused) {
  struct Case {
    const char *from, *to, *id, *position, *mark;
  };
  const std::vector<std::vector<Case>> lists = {
      {
          {"<display_name>Demo Server</display_name>", "<display_name>\xe2\x80\xaerevreS omeD</display_name>", "101", "1", "\xe2\x80\xae"},  // U+202E
          {"<product>demo-reports</product>", "<product>demo\xe2\x81\xa6-reports</product>", "102", "2", "\xe2\x81\xa6"},                  // U+2066
          {"<display_name>Demo Agent</display_name>", "<display_name>Demo\xe2\x80\xa8" "Agent</display_name>", "103", "3", "\xe2\x80\xa8"},  // U+2028
      },
      {
          {"<display_name>Demo Server</display_name>", "<display_name>Demo\xe2\x80\x8b Server</display_name>", "101", "1", "\xe2\x80\x8b"},  // U+200B
          {"<product>demo-reports</product>", "<product>demo-reports\xef\xbb\xbf</product>", "102", "2", "\xef\xbb\xbf"},                  // U+FEFF
          {"<display_name>Demo Agent</display_name>", "<display_name>Demo \xe1\xa0\x8e" "Agent</display_name>", "103", "3", "\xe1\xa0\x8e"},  // U+180E
      },
  };
  self_install();
  const std::string original = read_file(list_path());
  for (const auto &cases : lists) {
    ASSERT_TRUE(write_text(list_path(), original));
    for (const auto &c : cases) edit_list(c.from, c.to);
    const RunResult r = show_table();
    EXPECT_EQ(r.status, 0) << r.out;
    for (const auto &c : cases) {
      const std::string row = std::string("product list row ") + c.position + " (id " + c.id +
                              ") refused: its names hold control characters";
      EXPECT_NE(r.out.find(row), std::string::npos) << c.id << r.out;
      EXPECT_EQ(r.out.find(std::string("|") + c.id + "|"), std::string::npos) << c.id << r.out;
      EXPECT_EQ(r.out.find(c.mark), std::string::npos) << r.out;
    }
    EXPECT_EQ(run_installed(unattended("-I", "demo-server")).status, 1);
    EXPECT_EQ(count(installer_xml(), "<product>demo-server</product>"), 0);
  }
}

// U+061C, the Arabic letter mark, is a direction mark as well: an offered
// row with it is refused, and a record an older run wrote with it shows '?'.
TEST_F(ProductNames, ArabicLetterMarkIsRefusedAndReplaced) {
  self_install();
  edit_list("<display_name>Demo Server</display_name>", "<display_name>Demo\xd8\x9c Server</display_name>");
  RunResult r = show_table();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("product list row 1 (id 101) refused: its names hold control characters"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("\xd8\x9c"), std::string::npos) << r.out;
  EXPECT_EQ(run_installed(unattended("-I", "demo-server")).status, 1);
  EXPECT_EQ(count(installer_xml(), "<product>demo-server</product>"), 0);

  ASSERT_EQ(run_installed(unattended("-I", "demo-reports")).status, 0);
  old_reports_record("Demo \xd8\x9cReports");
  r = show_table();
  EXPECT_NE(r.out.find("|102|Demo ?Reports"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\xd8\x9c"), std::string::npos) << r.out;
}

// The name of the archive is recorded beside the product's: an offline row
// whose archive name holds a character XML 1.0 does not allow (U+FFFE) is
// refused before anything is installed, not left installed without a record.
TEST_F(ProductNames, ArchiveNameXmlCannotHoldIsRefusedBeforeInstalling) {
  self_install();
  const std::string xml = installer_xml();
  const std::string name = "demo-server-1.0.0\xef\xbf\xbe.marc";
  for (const char *suffix : {"", ".md5"})
    ASSERT_EQ(rename((offline() + "/demo-server-1.0.0.marc" + suffix).c_str(), (offline() + "/" + name + suffix).c_str()),
              0);
  edit_list(">demo-server-1.0.0.marc<", ">" + name + "<");
  const RunResult r = run_installed(unattended("-I", "demo-server"));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("archive name 'demo-server-1.0.0?.marc' holds a character XML 1.0 does not allow"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(mode_of(root() + "/opt/demo-server"), -1);
  EXPECT_EQ(mode_of(root() + "/var/lib/korvaneinstaller/archives/" + name), -1);
  EXPECT_EQ(installer_xml(), xml);
}

// Names are recorded in installer.xml: a row whose names hold a character XML
// 1.0 does not allow (U+FFFF, a byte that is no part of UTF-8) is refused
// before anything is installed, not left installed without a record.
TEST_F(ProductNames, RowsWhoseNamesXmlCannotHoldAreRefused) {
  self_install();
  edit_list("<display_name>Demo Server</display_name>", "<display_name>Demo \xef\xbf\xbfServer</display_name>");
  edit_list("<product>demo-agent</product><display_name>Demo Agent</display_name>",
            "<product>demo-agent</product><display_name>D\xe9mo Agent</display_name>");
  const RunResult r = show_table();
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char *row : {"row 1 (id 101)", "row 3 (id 103)"})
    EXPECT_NE(r.out.find(std::string("product list ") + row +
                         " refused: its names hold characters XML 1.0 does not allow"),
              std::string::npos)
        << row << "\n" << r.out;
  EXPECT_NE(r.out.find("|102|Demo Reports"), std::string::npos) << r.out;
  for (const char *product : {"demo-server", "demo-agent"}) {
    EXPECT_EQ(run_installed(unattended("-I", product)).status, 1) << product;
    EXPECT_EQ(mode_of(root() + "/opt/" + product), -1) << product;
  }
  EXPECT_EQ(count(installer_xml(), "<Package>"), 1) << installer_xml();  // the installer's own
  EXPECT_EQ(run("/usr/bin/xmllint", {"--noout", root() + "/etc/korvane/installer.xml"}, RunOptions{}).status, 0);
}

// A C1 control (U+009B, the 8-bit CSI, as UTF-8) is refused and replaced as
// the C0 ones are; a name whose UTF-8 merely has such bytes inside a letter
// (é, ś) is shown as written.
TEST_F(ProductNames, EightBitControlsAreRefusedAndReplacedLettersShown) {
  self_install();
  edit_list("<display_name>Demo Server</display_name>",
            "<display_name>Demo \xc2\x9b" "31mServer</display_name>");
  edit_list("<display_name>Demo Agent</display_name>",
            "<display_name>D\xc3\xa9mo \xc5\x9b" "Agent</display_name>");
  RunResult r = show_table();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("product list row 1 (id 101) refused: its names hold control characters"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("|103|D\xc3\xa9mo \xc5\x9b" "Agent"), std::string::npos) << r.out;

  // A record an older run wrote with such a name, no longer offered.
  r = run_installed(unattended("-I", "demo-reports"));
  ASSERT_EQ(r.status, 0) << r.out;
  old_reports_record("Demo \xc2\x9b" "32mReports");
  r = show_table();
  EXPECT_NE(r.out.find("|102|Demo ?32mReports"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos) << r.out;
}

TEST_F(ProductNames, ArchiveEntryNamesReachTheTerminalWithoutControlCharacters) {
  self_install();
  // The offered archive of demo-agent 0.9.0, made anew with one more entry
  // whose name holds an escape sequence.
  remake_agent_archive(root() + "/opt/demo-agent", "\x1b[35mevil");
  const RunResult r = run_installed(unattended("-I", "demo-agent"));
  ASSERT_EQ(r.status, 0) << r.out;
  // The bar redraws at most a few times a second, so the entry's line may be
  // merged away; where it shows, it shows replaced.
  const std::size_t shown = r.out.find("[35mevil");
  if (shown != std::string::npos) {
    EXPECT_EQ(r.out[shown - 1], '?') << r.out;
  }
  EXPECT_EQ(r.out.find("\x1b[35m"), std::string::npos) << r.out;
  const std::string log = read_file(root() + "/var/log/korvaneinstaller/installdebug.txt");
  EXPECT_EQ(log.find("\x1b[35m"), std::string::npos);
}

}  // namespace
}  // namespace korvane::e2e
