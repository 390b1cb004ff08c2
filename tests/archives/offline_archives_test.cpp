// Archives from the kept pair and the offline directory, and the product and
// release lists from the offline source: no server involved.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "i_globals.h"
#include "installer_archives.h"
#include "installer_licenses.h"
#include "tests/fixtures/reserved_disk.h"
#include "tests/fixtures/servers.h"

namespace {

using korvane::test::present;
using korvane::test::put;

using Statuses = std::vector<std::pair<std::string, int>>;

// Uses ArchiveTest unchanged. Every test here calls get(0), the offline path, or names no server
// at all.
class OfflineArchives : public korvane::test::ArchiveTest {};

TEST_F(OfflineArchives, CopiesThePairFromTheOfflineDirectoryAndVerifiesIt) {
  write_offline_list("gw-1.2.3.marc");
  write_pair(offline_, "gw-1.2.3.marc", "archive bytes");
  ASSERT_EQ(get(0), 1) << err_;
  EXPECT_EQ(std::string(path_), radiv_ + "/gw-1.2.3.marc");
  EXPECT_EQ(korvane::test::slurp(radiv_ + "/gw-1.2.3.marc"), "archive bytes");
  EXPECT_TRUE(present(radiv_ + "/gw-1.2.3.marc.md5"));
  // Offline mode reports the same three steps as a mirror download, including the mirror-URL step,
  // with nothing in between.
  EXPECT_EQ(ui_.statuses, (Statuses{{"Download: retrieving mirror urls", 0},
                                    {"Download: retrieving file", 5},
                                    {"Download: complete", 100}}));
}

TEST_F(OfflineArchives, UsesTheOfflinePrefixAndMakesTheArchiveDirectory) {
  // The three-level folder does not exist yet, so success also shows that the download creates the
  // whole archive path.
  radiv_ = dir_ + "/deep/er/radiv";
  write_installer_xml("<RadivPath>" + radiv_ + "</RadivPath>");
  // "site_" makes the code look for site_offline_licenses.xml. The global is freed before the
  // ASSERT, so a failure cannot leave the prefix set for later tests.
  i_global()->offline_prefix = strdup("site_");
  write_offline_list("p.marc", "site_");
  write_pair(offline_, "p.marc", "x");
  const int ok = get(0);
  std::free(i_global()->offline_prefix);
  i_global()->offline_prefix = nullptr;
  ASSERT_EQ(ok, 1) << err_;
  EXPECT_TRUE(present(radiv_ + "/p.marc"));
}

TEST_F(OfflineArchives, KeptPairIsUsedWithoutLookingAnywhereElse) {
  keep_installed("kept.marc");
  write_pair(radiv_, "kept.marc", "kept");
  // The offline folder does not exist, so success can only come from the kept pair.
  ASSERT_EQ(get(0, "/nonexistent-offline"), 1) << err_;
  EXPECT_EQ(std::string(path_), radiv_ + "/kept.marc");
}

TEST_F(OfflineArchives, KeptPairOfAnotherVersionOrWithoutItsSumIsNotUsed) {
  write_offline_list("fresh.marc");
  write_pair(offline_, "fresh.marc", "fresh");
  keep_installed("kept.marc");
  // A kept archive without its .md5 is skipped in favour of the offline copy.
  put(radiv_ + "/kept.marc", "kept without sum");
  ASSERT_EQ(get(0), 1) << err_;
  EXPECT_EQ(std::string(path_), radiv_ + "/fresh.marc");

  write_pair(radiv_, "kept.marc", "kept");
  // Installed 1.2.4 no longer equals the list's 1.2.3, so the complete kept pair is passed over.
  row_.installed_version[2] = 4;
  ASSERT_EQ(get(0), 1) << err_;
  EXPECT_EQ(std::string(path_), radiv_ + "/fresh.marc");
}

TEST_F(OfflineArchives, KeptPairThatFailsItsCheckIsCopiedAgain) {
  keep_installed("gw.marc");
  write_offline_list("gw.marc");
  write_pair(offline_, "gw.marc", "good");
  const std::string other = "other";
  // The kept sum is that of "other", so the kept pair fails its check and is replaced by the
  // offline "good".
  write_pair(radiv_, "gw.marc", "corrupted", &other);
  ASSERT_EQ(get(0), 1) << err_;
  EXPECT_EQ(korvane::test::slurp(radiv_ + "/gw.marc"), "good");
}

TEST_F(OfflineArchives, WrongSumDeletesBothFiles) {
  write_offline_list("gw.marc");
  const std::string other = "other";
  // The sum file holds the MD5 of "other" but sits beside "data", so verification after the copy
  // fails.
  write_pair(offline_, "gw.marc", "data", &other);
  EXPECT_EQ(get(0), 0);
  EXPECT_EQ(std::string(err_), "md5 sum for " + radiv_ + "/gw.marc does not match");
  EXPECT_FALSE(present(radiv_ + "/gw.marc"));
  EXPECT_FALSE(present(radiv_ + "/gw.marc.md5"));
  EXPECT_EQ(path_, nullptr);
}

TEST_F(OfflineArchives, FailuresBeforeAnythingIsWritten) {
  struct Case {
    const char *name;
    std::function<void()> setup;
    std::string message;
  } cases[] = {
      {"no archive directory", [&] { write_installer_xml(""); }, "radiv path issue"},
      {"archive directory blocked by a file",
       [&] {
         put(dir_ + "/blocker", "");
         write_installer_xml("<RadivPath>" + dir_ + "/blocker/radiv</RadivPath>");
       },
       "radiv path issue"},
      {"no entry", [&] { write_offline_list("gw.marc"); row_.id = 6; }, "No matching license"},
      {"missing archive", [&] { write_offline_list("gw.marc"); },
       "unable to copy " + offline_ + "/gw.marc to " + radiv_ + "/gw.marc: No such file or directory"},
      {"missing sum file", [&] { write_offline_list("gw.marc"); put(offline_ + "/gw.marc", "x"); },
       "unable to copy " + offline_ + "/gw.marc.md5 to " + radiv_ + "/gw.marc.md5: No such file or directory"},
  };
  // Each case starts from fresh folders, installer.xml and row id. Earlier cases change the xml or
  // set id 6, which would otherwise carry over.
  for (const auto &c : cases) {
    std::filesystem::remove_all(offline_);
    std::filesystem::remove_all(radiv_);
    write_installer_xml("<RadivPath>" + radiv_ + "</RadivPath>");
    row_.id = 5;
    c.setup();
    // Every failure must leave path_ null and give the exact message listed for the case.
    EXPECT_EQ(get(0), 0) << c.name;
    EXPECT_EQ(std::string(err_), c.message) << c.name;
    EXPECT_EQ(path_, nullptr);
  }
}

// Run as root, the copy from the offline directory keeps to the room an
// ordinary user has on the archive directory's disk, as a download does: an
// archive larger than that room but within the blocks kept for root is
// refused before a byte is written, naming the folder and the room, and the
// offline original stays as it was. What the copy replaces counts as room.
TEST_F(OfflineArchives, CopyKeepsToTheRoomAnOrdinaryUserHas) {
  korvane::test::TempDir image;
  // Mounts a 16 MiB image at radiv_. Where that cannot be done, for example without root, the test
  // is skipped.
  korvane::test::ReservedDisk disk(radiv_, image.path(), 16 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  // f_bavail counts only the blocks an ordinary user may use, while f_bfree also counts those
  // reserved for root. Both are converted to bytes with f_frsize.
  const auto room = [&] {
    struct statvfs fs {};
    ::statvfs(radiv_.c_str(), &fs);
    return std::make_pair(static_cast<long long>(fs.f_bavail * fs.f_frsize),
                          static_cast<long long>(fs.f_bfree * fs.f_frsize));
  };
  struct Case {
    const char *name;
    long long kept;                                      // bytes of an archive already there, without its sum
    std::function<long long(long long, long long)> size;  // of the archive, from the room and the free blocks
    bool copied;
  };
  // With room R and free F, sizes (R+F)/2 and R+1 are refused and R/2 fits. The last case keeps 4
  // MiB, so R+2 MiB fits once the 4 MiB it replaces counts as room.
  const Case cases[] = {
      {"between the room and the free blocks", 0, [](long long room, long long free) { return (room + free) / 2; }, false},
      {"just past the room", 0, [](long long room, long long) { return room + 1; }, false},
      {"within the room", 0, [](long long room, long long) { return room / 2; }, true},
      {"past the room, within it with the file it replaces", 4 << 20,
       [](long long room, long long) { return room + (2 << 20); }, true},
  };
  write_offline_list("gw.marc");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(offline_);
    // lost+found belongs to the mounted file system and is left in place.
    for (const auto &entry : std::filesystem::directory_iterator(radiv_))
      if (entry.path().filename() != "lost+found") std::filesystem::remove_all(entry.path());
    write_offline_list("gw.marc");
    if (c.kept) put(radiv_ + "/gw.marc", std::string(static_cast<size_t>(c.kept), 'k'));
    const auto [available, free] = room();
    // If no blocks were reserved for root, the first two cases could not tell the two limits
    // apart.
    ASSERT_GT(free, available) << "the image keeps no blocks for root";
    const std::string data(static_cast<size_t>(c.size(available, free)), 'a');
    write_pair(offline_, "gw.marc", data);
    EXPECT_EQ(get(0), c.copied ? 1 : 0) << err_;
    // Checked on every case, copied or not: the copy must never change its source.
    EXPECT_TRUE(korvane::test::slurp(offline_ + "/gw.marc") == data) << "the offline original changed";
    if (c.copied) {
      EXPECT_TRUE(korvane::test::slurp(radiv_ + "/gw.marc") == data);
      continue;
    }
    EXPECT_EQ(std::string(err_), "unable to copy " + offline_ + "/gw.marc to " + radiv_ +
                                     "/gw.marc: not enough free space in " + radiv_ + ": " +
                                     std::to_string(data.size()) + " bytes needed, " +
                                     std::to_string(available) + " bytes free");
    EXPECT_FALSE(present(radiv_ + "/gw.marc"));
    EXPECT_FALSE(present(radiv_ + "/gw.marc.md5"));
    // The user-visible room is unchanged, so a refused copy left no partial bytes behind.
    EXPECT_EQ(room().first, available);
  }
}

// Names from the offline file and from installer.xml's record must stay one
// component inside the archive directory.
TEST_F(OfflineArchives, HostileNamesAreRefusedAndNothingIsWrittenOutside) {
  put(dir_ + "/victim.marc", "victim");
  // Each name would leave the archive folder or is not one plain component. The empty name must
  // fail too, but its message is not checked.
  for (const char *name : {"../victim.marc", "..", ".", "sub/x.marc", "x.marc?y", "a\\b", "", "x\r\n.marc"}) {
    write_offline_list(name);
    EXPECT_EQ(get(0), 0) << name;
    if (*name) EXPECT_STREQ(err_, "invalid filename for archive") << name;
  }
  // The same check applies to the kept name taken from the installed record, before any offline
  // lookup.
  for (const char *kept : {"../victim.marc", "..", "a/b"}) {
    keep_installed(kept);
    EXPECT_EQ(get(0), 0) << kept;
    EXPECT_STREQ(err_, "invalid filename for archive") << kept;
  }
  EXPECT_EQ(korvane::test::slurp(dir_ + "/victim.marc"), "victim");
  EXPECT_FALSE(present(dir_ + "/victim.marc.md5"));
}

TEST_F(OfflineArchives, ProductListFromTheOfflineFileIsCrossReferenced) {
  int n = -1;
  // With no offline list the call fails, names the missing file and sets the count to 0.
  EXPECT_EQ(i_combined_getlicenses(0, nullptr, nullptr, offline_.c_str(), &n, err_, sizeof err_), nullptr);
  EXPECT_EQ(std::string(err_), offline_ + "/offline_licenses.xml does not exist");
  EXPECT_EQ(n, 0);

  // Package 9 exists only in installer.xml and license 5 only in the offline list. The combined
  // list holds both, in unchecked order.
  write_installer_xml("<RadivPath>" + radiv_ + "</RadivPath>",
                      "<Package><license_id>9</license_id><product>other</product><compname>box</compname>"
                      "<VersionMajor>1</VersionMajor><VersionMinor>0</VersionMinor><VersionRelease>0</VersionRelease>"
                      "<InstallPath>/opt/o</InstallPath><RadivName>o.marc</RadivName></Package>");
  write_offline_list("gw.marc");
  i_license_list *rows = i_combined_getlicenses(0, nullptr, nullptr, offline_.c_str(), &n, err_, sizeof err_);
  ASSERT_NE(rows, nullptr) << err_;
  ASSERT_EQ(n, 2);
  std::vector<int> ids = {rows[0].id, rows[1].id};
  EXPECT_NE(std::find(ids.begin(), ids.end(), 9), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), 5), ids.end());
  i_retrieve_licenses_free(rows, n);

  // Only the record from installer.xml counts as installed; the offline-only row 5 is absent.
  rows = i_combined_getinstalledlicenses(&n, err_, sizeof err_);
  ASSERT_NE(rows, nullptr) << err_;
  ASSERT_EQ(n, 1);
  EXPECT_EQ(rows[0].id, 9);
  EXPECT_EQ(rows[0].install_state, I_STATE_INSTALLED_ONLY);
  i_retrieve_licenses_free(rows, n);

  // Without installer.xml both calls fail and report 0 rows.
  std::filesystem::remove(dir_ + "/etc/korvane/installer.xml");
  EXPECT_EQ(i_combined_getinstalledlicenses(&n, err_, sizeof err_), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(i_combined_getlicenses(0, nullptr, nullptr, offline_.c_str(), &n, err_, sizeof err_), nullptr);
  EXPECT_EQ(n, 0);
}

TEST_F(OfflineArchives, OfflineReleasesOfferTheBetaFirstWhenThereIsOne) {
  struct Case {
    std::vector<int> beta;
    std::vector<std::vector<int>> expect;  // major, minor, release, is_beta
  } cases[] = {{{0, 0, 0}, {{1, 2, 3, 0}}},
               {{2, 0, 0}, {{2, 0, 0, 1}, {1, 2, 3, 0}}},
               {{0, 0, 1}, {{0, 0, 1, 1}, {1, 2, 3, 0}}}};
  for (const auto &c : cases) {
    // Only rows[1] is given versions; rows[0] stays zeroed.
    i_license_list rows[2]{};
    rows[1].max_release[0] = 1, rows[1].max_release[1] = 2, rows[1].max_release[2] = 3;
    for (int i = 0; i < 3; ++i) rows[1].max_beta[i] = c.beta[i];
    int n = -1;
    i_release *rel = i_combined_getreleases(0, nullptr, nullptr, rows, 2, 1, &n, err_, sizeof err_);
    ASSERT_NE(rel, nullptr);
    std::vector<std::vector<int>> got;
    for (int i = 0; i < n; ++i) got.push_back({rel[i].major, rel[i].minor, rel[i].release, rel[i].is_beta});
    EXPECT_EQ(got, c.expect);
    std::free(rel);
  }
}

}  // namespace
