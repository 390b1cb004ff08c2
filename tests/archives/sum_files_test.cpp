// Sum files, progress reports, user agents and archive names.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "archive_fixture.h"
#include "installer/archives/archive_names.h"
#include "installer_archives.h"

namespace {

using korvane::test::md5_hex;
using korvane::test::put;
using korvane::test::slurp;

// Fixture adds nothing of its own; dir_, ui_ and the helpers come from ArchiveTest.
class SumFiles : public korvane::test::ArchiveTest {};

TEST_F(SumFiles, WrittenSumIsUpperCaseDigestTwoBlanksAndThePathAsGiven) {
  struct Case {
    std::string data, digest;
  } cases[] = {{"", "D41D8CD98F00B204E9800998ECF8427E"}, {"abc", "900150983CD24FB0D6963F7D28E17F72"}};
  for (const auto &c : cases) {
    // The doubled slash checks that the path is written into the sum file exactly as passed, not
    // normalised.
    const std::string file = dir_ + "//data.marc";
    put(file, c.data);
    ASSERT_EQ(i_create_md5sum(file.c_str(), (dir_ + "/data.marc.md5").c_str()), 1);
    // The line is the upper-case hex digest, two blanks, the path and a newline; the file just
    // written must then validate against its own archive.
    EXPECT_EQ(slurp(dir_ + "/data.marc.md5"), c.digest + "  " + file + "\n");
    EXPECT_EQ(i_validate_md5(file.c_str(), (dir_ + "/data.marc.md5").c_str()), 1);
  }
  // A source that cannot be read returns 0 and leaves no sum file behind.
  EXPECT_EQ(i_create_md5sum((dir_ + "/missing").c_str(), (dir_ + "/missing.md5").c_str()), 0);
  EXPECT_FALSE(korvane::test::present(dir_ + "/missing.md5"));
}

TEST_F(SumFiles, OnlyTheFirst32CharactersCountInEitherCase) {
  const std::string data = "archive body";
  const std::string hex = md5_hex(data);
  std::string lower = hex;
  for (char &c : lower) c = static_cast<char>(tolower(c));
  std::string wrong = hex;
  // Flipping the first character between A and B gives a wrong digest of the same length and case.
  wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
  struct Case {
    std::string sum;
    int expect;
  } cases[] = {{hex, 1},
               {lower + "  /some/other/name\n", 1},
               {hex + "trailing junk without blanks", 1},
               {hex.substr(0, 31), 0},
               {"", 0},
               {wrong, 0},
               {std::string(32, '0'), 0}};
  put(dir_ + "/a.marc", data);
  // Lower case and anything after the 32nd character are accepted; a 31-character prefix, an empty
  // file, a changed digit and 32 zeros are refused.
  for (const auto &c : cases) {
    put(dir_ + "/a.marc.md5", c.sum);
    EXPECT_EQ(i_validate_md5((dir_ + "/a.marc").c_str(), (dir_ + "/a.marc.md5").c_str()), c.expect) << c.sum;
  }
  // A missing sum file, a missing archive and null paths all answer 0.
  EXPECT_EQ(i_validate_md5((dir_ + "/a.marc").c_str(), (dir_ + "/none.md5").c_str()), 0);
  EXPECT_EQ(i_validate_md5((dir_ + "/none").c_str(), (dir_ + "/a.marc.md5").c_str()), 0);
  EXPECT_EQ(i_validate_md5(nullptr, nullptr), 0);
}

// Sizes around the reading piece: a streamed sum must equal the sum of the
// whole contents.
TEST_F(SumFiles, StreamedSumMatchesTheWholeFileAcrossPieceBoundaries) {
  // 256 KiB is the reading piece: sizes just below, at and above it, plus one spanning three
  // pieces and a remainder, catch a piece dropped or counted twice.
  for (size_t size : {size_t{1}, size_t{256 * 1024 - 1}, size_t{256 * 1024}, size_t{256 * 1024 + 1},
                      size_t{3 * 256 * 1024 + 77}}) {
    std::string data(size, '\0');
    // Byte i is i * 131 + i / 7 cut to a char, so contents vary with position instead of repeating
    // one value.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 131 + i / 7);
    put(dir_ + "/big.marc", data);
    ASSERT_EQ(i_create_md5sum((dir_ + "/big.marc").c_str(), (dir_ + "/big.md5").c_str()), 1);
    // Only the first 32 characters are the digest; the path follows them.
    EXPECT_EQ(slurp(dir_ + "/big.md5").substr(0, 32), md5_hex(data)) << size;
  }
}

TEST_F(SumFiles, ProgressReportsPercentAndRate) {
  struct Case {
    uint32_t total, done;
    int percent;
    std::string text;
  } cases[] = {{0, 0, 0, "Download: 0 of 0 bytes\r\n"},
               {999, 499, 50, "Download: 499 of 999 bytes\r\n"},
               {1000, 1000, 100, "Download: 1000 of 1000 bytes\r\n"},
               {4000000000u, 4000000000u, 100, "Download: 4000000000 of 4000000000 bytes\r\n"},
               // unknown length: bytes only, never a percentage past 100
               {0, 4000000000u, 0, "Download: 4000000000 of 0 bytes\r\n"},
               // more than announced
               {1000, 3000000, 100, "Download: 3000000 of 1000 bytes\r\n"}};
  // Percent is rounded (499 of 999 is 49.95, shown as 50), held at 100 when done exceeds total,
  // and 0 when total is 0; 4000000000 of 4000000000 must still give 100 although 4000000000 * 100
  // does not fit in 32 bits.
  for (const auto &c : cases) {
    ui_.statuses.clear();
    download_progress_callback(c.total, c.done);
    ASSERT_EQ(ui_.statuses.size(), 1u);
    EXPECT_EQ(ui_.statuses[0].second, c.percent) << c.done << " of " << c.total;
    // rfind at position 0 tests a prefix: the byte counts open the text, and a KB/s rate follows
    // them.
    EXPECT_EQ(ui_.statuses[0].first.rfind(c.text, 0), 0u) << ui_.statuses[0].first;
    EXPECT_NE(ui_.statuses[0].first.find("KB/s"), std::string::npos);
  }
  ui_.statuses.clear();
  // The status callback passes its text and percent to the UI unchanged and returns 1.
  EXPECT_EQ(radiv_status_callback("Unpacking", 42), 1);
  EXPECT_EQ(ui_.statuses, (std::vector<std::pair<std::string, int>>{{"Unpacking", 42}}));
}

TEST(ArchiveNames, UserAgentNamesRowUserAndComputerWithoutControlCharacters) {
  using korvane::archives::user_agent;
  EXPECT_EQ(user_agent(17, "u", "c"), "KorvaneInstaller/1.0.20 (License 17; Username u; Compname c)");
  // Carriage returns, line feeds, \x01 and \x7f are dropped, so a name cannot start a new header
  // line; null names print as empty.
  EXPECT_EQ(user_agent(1, "a\r\nX-Evil: 1", "b\x01\x7f" "c\n"),
            "KorvaneInstaller/1.0.20 (License 1; Username aX-Evil: 1; Compname bc)");
  EXPECT_EQ(user_agent(2, nullptr, nullptr), "KorvaneInstaller/1.0.20 (License 2; Username ; Compname )");
}

// Plain means one component usable both as a file name and in a URL: empty, . and .., either
// slash, ? and #, control characters and DEL are refused, while a space or a name merely starting
// with two dots passes.
TEST(ArchiveNames, OnlyOnePlainComponentIsAnArchiveName) {
  struct Case {
    const char *name;
    bool ok;
  } cases[] = {{"gw-1.2.3.marc", true}, {"a b.marc", true},  {"", false},       {".", false},
               {"..", false},           {"a/b", false},      {"a\\b", false},   {"x.marc?sig=1", false},
               {"x.marc#f", false},     {"x\r.marc", false}, {"x\x7f", false},  {"..marc", true}};
  for (const auto &c : cases) EXPECT_EQ(korvane::is_plain_file_name(c.name, korvane::PlainNameUse::kFileAndUrl), c.ok) << c.name;
}

}  // namespace
