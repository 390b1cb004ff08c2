// The package description and its file engine, on packages written here.
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_ui.h"
#include "i_globals.h"
#include "installer/package/config_merge_step.h"
#include "installer/package/config_vars.h"
#include "installer/package/package_text.h"
#include "installer/package/private_files.h"
#include "installer_package.h"
#include "package_fixture.h"

namespace {

using Doc = korvane::pkg::Document;

// Tests the package reader and the file engine on packages written at run time under a temporary
// root. Each test lays out files under pkg, writes package.xml through write_package, and then
// drives the listing, install, removal, config backup and restore, text replacement, work-folder
// and agreement or readme calls. It checks the result on disk, in err and in the FakeUi records.
// All calls in one test share the fixture's pkg, dest and tmp paths and its err buffer, so a later
// call sees what an earlier one left on disk. owner() supplies the owner, group and modes an
// install needs to succeed.
class PackageFiles : public ::testing::Test {
 protected:
  // Declared before pkg, dest and tmp because their initializers use it, and members are built in
  // declaration order.
  TempRoot root;
  // Collects the status texts, percentages, agreements shown, readmes and messages the engine
  // sends; eula_answer sets its reply to the agreement.
  FakeUi ui;
  std::string pkg = root / "pkg";
  std::string dest = root / "opt/p";
  std::string tmp = root / "tmp";
  // Tests that compare the whole text clear it first, so a message left by an earlier call is not
  // taken for the new one.
  char err[256] = "";

  // Only tmp is made here; every install and removal call gets it as its temporary folder.
  void SetUp() override { mkdir(tmp.c_str(), 0700); }

  // Each call overwrites pkg/package.xml, yet a Doc read earlier keeps its own content, as
  // AgreementAndReadme shows by using none after later writes.
  Doc write_package(const std::string &body) {
    write_file(pkg + "/package.xml", package_xml(body));
    Doc doc(i_install_read_pkgxml(pkg.c_str(), err, sizeof err));
    // Not fatal: the failure is reported with the reader's message and the Doc is returned anyway.
    EXPECT_TRUE(doc) << err;
    return doc;
  }
  // Without a known owner and group every install fails (see EveryFileNeedsAKnownOwnerOrGroup), so
  // install tests put this at the head of <Files>; the modes give files 0644 and folders 0755.
  std::string owner() const {
    return "<DefaultOwner>" + current_user() + "</DefaultOwner><DefaultGroup>" + current_group() +
           "</DefaultGroup><DefaultFilePerms>644</DefaultFilePerms><DefaultDirPerms>755</DefaultDirPerms>";
  }
};

TEST(PackageVariables, SubstitutionTable) {
  // Each case is a raw value, the install path and the expected text. A $name$ is matched in any
  // case, $$ gives one $, an unknown name such as $home$ becomes nothing, backslashes turn into
  // slashes, and an unclosed $ drops the rest.
  struct Case {
    const char *value, *install_path, *expected;
  } cases[] = {
      {"$INSTALL_PATH$/etc", "/opt/p", "/opt/p/etc"},
      {"a$$b", "/opt/p", "a$b"},
      {"x$home$y", "/opt/p", "xy"},
      {"c:\\dir\\file", "/opt/p", "c:/dir/file"},
      {"keep$unclosed", "/opt/p", "keep"},
      {"", "/opt/p", ""},
  };
  for (const auto &c : cases) {
    char *out = i_resolve_installpath(c.value, c.install_path);
    ASSERT_NE(out, nullptr) << c.value;
    EXPECT_STREQ(out, c.expected) << c.value;
    // The result is heap memory that belongs to the caller.
    std::free(out);
  }
  // A null value gives null, not an empty string.
  EXPECT_EQ(i_resolve_installpath(nullptr, "/opt/p"), nullptr);
  // A result over 1023 characters is refused, never cut.
  std::string long_path(1000, 'a');
  // Worked size: 1000 characters of install path plus the 26 of "/0123456789012345678901234" make
  // 1026, which is past 1023, so the call returns null.
  EXPECT_EQ(i_resolve_installpath("$install_path$/0123456789012345678901234", long_path.c_str()), nullptr);
}

TEST(PackageVariables, PlatformFilter) {
  // Empty and null mean no limit. The name is matched without regard to case, and a longer word
  // such as darwinx does not match, so this is not a prefix test.
  for (const char *yes : {"", "Darwin", "APPLE", "macosx"}) EXPECT_EQ(i_limitos_match(yes), 1) << yes;
  EXPECT_EQ(i_limitos_match(nullptr), 1);
  for (const char *no : {"linux", "win32", "darwinx"}) EXPECT_EQ(i_limitos_match(no), 0) << no;
}

TEST_F(PackageFiles, PatternsFilterAndDirectoryRecords) {
  write_file(pkg + "/bin/b", "b");
  write_file(pkg + "/bin/a", "a");
  write_file(pkg + "/bin/sub/c", "c");
  auto doc = write_package("<Files>" + file_element("bin/*", "$install_path$/bin") +
                           file_element("bin/a", "$install_path$/x", "<LimitOS>linux</LimitOS>") +
                           file_element("bin/b", "$install_path$/y", "<LimitOS>Darwin</LimitOS>") +
                           "<File><Name>bin/a</Name></File>" +
                           file_element("logs/old", "$install_path$", "<Type>dir</Type>") + "</Files>");
  int count = 0;
  i_install_files_st *files = i_populate_files_st(doc.get(), "/opt/p", pkg.c_str(), &count, err, sizeof err);
  ASSERT_EQ(count, 4);
  // A pattern's record puts the matched name's last part under its destination folder, and its
  // source is the file's path inside pkg.
  EXPECT_EQ(std::string(files[0].destination), "/opt/p/bin/a");
  EXPECT_EQ(std::string(files[0].source), pkg + "/bin/a");
  EXPECT_EQ(std::string(files[1].destination), "/opt/p/bin/b");
  EXPECT_EQ(std::string(files[2].destination), "/opt/p/y/b");
  // A dir record also lands at its destination plus the last part of its name: logs/old under
  // $install_path$ gives /opt/p/old.
  EXPECT_EQ(std::string(files[3].destination), "/opt/p/old");
  EXPECT_EQ(files[3].type, I_FILE_DIR);
  EXPECT_EQ(files[0].type, I_FILE_PLAIN);
  // Frees the count records that the listing returned.
  i_install_files_free(files, count);
}

// A link counts as what it leads to: one to a folder is dropped like a
// folder, one to a file or to nothing stays, also in a folder reached
// through a pattern.
TEST_F(PackageFiles, LinksCountAsWhatTheyLeadTo) {
  write_file(pkg + "/bin/a", "a");
  write_file(pkg + "/bin/sub/c", "c");
  ASSERT_EQ(symlink("sub", (pkg + "/bin/to_folder").c_str()), 0);
  ASSERT_EQ(symlink("a", (pkg + "/bin/to_file").c_str()), 0);
  ASSERT_EQ(symlink("missing", (pkg + "/bin/to_nothing").c_str()), 0);
  auto doc = write_package("<Files>" + file_element("bin/*", "$install_path$") +
                           file_element("*/sub/*", "$install_path$/s") + "</Files>");
  int count = 0;
  i_install_files_st *files = i_populate_files_st(doc.get(), "/opt/p", pkg.c_str(), &count, err, sizeof err);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(std::string(files[0].destination), "/opt/p/a");
  EXPECT_EQ(std::string(files[1].destination), "/opt/p/to_file");
  EXPECT_EQ(std::string(files[2].destination), "/opt/p/to_nothing");
  EXPECT_EQ(std::string(files[3].destination), "/opt/p/s/c");
  i_install_files_free(files, count);
}

TEST_F(PackageFiles, PackageFolderWithGlobCharactersMatchesOnlyItself) {
  // pkg is reassigned, and write_package follows it. Brackets and a star in the folder's own name
  // must be taken literally; read as a pattern, the name would also match root/pkg, and its decoy
  // a.txt would be listed.
  pkg = root / "pk[g]*";
  write_file(pkg + "/a.txt", "a");
  write_file(root / "pkg/a.txt", "decoy");
  auto doc = write_package("<Files>" + file_element("*.txt", "$install_path$") + "</Files>");
  int count = 0;
  i_install_files_st *files = i_populate_files_st(doc.get(), "/opt/p", pkg.c_str(), &count, err, sizeof err);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(std::string(files[0].source), pkg + "/a.txt");
  i_install_files_free(files, count);
}

TEST_F(PackageFiles, RefusedNamesFailTheList) {
  // Each body is refused on its own: a name climbing out of pkg with .., directly or after first
  // going down; a dir named .. or .; and a destination holding .., caught also in the backslash
  // form.
  const char *bodies[] = {
      "<Files><File><Name>../outside</Name><DefaultInstallPath>/x</DefaultInstallPath></File></Files>",
      "<Files><File><Name>a/../../b</Name><DefaultInstallPath>/x</DefaultInstallPath></File></Files>",
      "<Files><File><Name>..</Name><Type>Dir</Type><DefaultInstallPath>/x</DefaultInstallPath></File></Files>",
      "<Files><File><Name>.</Name><Type>Dir</Type><DefaultInstallPath>/x</DefaultInstallPath></File></Files>",
      // ".." in the destination, below the install path or in an absolute one.
      "<Files><File><Name>a</Name><DefaultInstallPath>$install_path$/../etc</DefaultInstallPath></File></Files>",
      "<Files><File><Name>a</Name><Type>Dir</Type><DefaultInstallPath>$install_path$\\..</DefaultInstallPath></File></Files>",
      "<Files><File><Name>a</Name><DefaultInstallPath>/x/../etc</DefaultInstallPath></File></Files>",
  };
  for (const char *body : bodies) {
    auto doc = write_package(body);
    // Cleared so the text checked below comes from this listing.
    err[0] = '\0';
    int count = 0;
    EXPECT_EQ(i_populate_files_st(doc.get(), dest.c_str(), pkg.c_str(), &count, err, sizeof err), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_NE(std::string(err).find("refused package path"), std::string::npos) << body;
    // Install builds on the same listing, so it fails as well.
    EXPECT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 0);
  }
}

// A link in the package that leads outside its folder, named directly or
// on a pattern's way, is refused before anything of its target is read, also
// when nothing the element names is found through it.
TEST_F(PackageFiles, PackageLinksLeadingOutsideAreRefused) {
  write_file(root / "secret", "outside");
  write_file(root / "outside/lib.so", "outside");
  write_file(pkg + "/bin/real", "inside");
  // name is the package element, link is the entry made a link in pkg, link_target is where it
  // leads, and source is the path the refusal names. From pkg/bin, ../../secret reaches
  // root/secret. In the etc cases the target has no app.conf or .conf file, yet the listing fails,
  // naming the pattern itself when nothing matched.
  struct Case {
    const char *name;
    const char *link;  // in the package
    std::string link_target, source;
  } cases[] = {
      {"bin/p", "bin/p", root / "secret", pkg + "/bin/p"},
      {"bin/rel", "bin/rel", "../../secret", pkg + "/bin/rel"},
      {"lib/*", "lib", root / "outside", pkg + "/lib/lib.so"},
      {"etc/app.conf", "etc", root / "outside", pkg + "/etc/app.conf"},
      {"etc/*.conf", "etc", root / "outside", pkg + "/etc/*.conf"},
      {"etc/sub/a*", "etc", root / "outside", pkg + "/etc/sub/a*"},
  };
  for (const Case &c : cases) {
    const std::string at = pkg + "/" + c.link;
    ASSERT_EQ(symlink(c.link_target.c_str(), at.c_str()), 0) << at;
    // bin/real stands first and lies inside pkg, so dest/real staying absent shows that the whole
    // install fails before any file is copied.
    auto doc = write_package("<Files>" + owner() + file_element("bin/real", "$install_path$") +
                             file_element(c.name, "$install_path$/x") + "</Files>");
    int count = 0;
    err[0] = '\0';
    EXPECT_EQ(i_populate_files_st(doc.get(), dest.c_str(), pkg.c_str(), &count, err, sizeof err), nullptr);
    EXPECT_EQ(std::string(err), "refused package link: " + c.source) << c.name;
    EXPECT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 0);
    EXPECT_FALSE(exists(dest + "/x")) << c.name;
    EXPECT_FALSE(exists(dest + "/real")) << c.name;
    // The link is removed so the next case starts from a pkg without it.
    unlink(at.c_str());
  }
}

// What a user who owns a folder below the install path may have planted
// there: the engine neither follows nor changes it, and names it.
TEST_F(PackageFiles, LinksBelowTheInstallPathAreRefused) {
  write_file(pkg + "/conf", "new");
  write_file(pkg + "/f", "f");
  const std::string victim = root / "victim";
  write_file(victim + "/kept", "victim's");
  chmod(victim.c_str(), 0700);
  // cache is a folder of mode 777 that receives f. A link put in cache's place would therefore
  // carry both the chmod and the copy of f into victim.
  auto doc = write_package("<Files>" + owner() + file_element("cache", "$install_path$", "<Type>Dir</Type><chmod>777</chmod>") +
                           file_element("f", "$install_path$/cache") +
                           file_element("conf", "$install_path$") + "</Files>");
  // A first full install, so each case below swaps one installed path for a link.
  ASSERT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
  struct Case {
    const char *what;
    std::string link, target;
  } cases[] = {
      {"folder of the package", dest + "/cache", victim},
      {"file of the package", dest + "/conf", victim + "/kept"},
      {"dangling, where a file goes", dest + "/conf", victim + "/made"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // rm -rf clears the installed file or the whole folder so that the link can take its name.
    ASSERT_EQ(system(("rm -rf '" + c.link + "'").c_str()), 0);
    ASSERT_EQ(symlink(c.target.c_str(), c.link.c_str()), 0);
    EXPECT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 0);
    EXPECT_EQ(std::string(err), "refused link: " + c.link);
    // A mode still at 0700 shows that the 777 for cache was not applied through the link. kept
    // unchanged shows conf was not copied over it, and no made shows the dangling link was not
    // followed to create a file.
    EXPECT_EQ(mode_of(victim), 0700u);
    EXPECT_EQ(read_text(victim + "/kept"), "victim's");
    EXPECT_FALSE(exists(victim + "/made"));
    // Removal goes no further than the link.
    ASSERT_EQ(i_uninstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1);
    EXPECT_EQ(read_text(victim + "/kept"), "victim's");
    // The link is dropped and a full install redone, so every case starts from the same installed
    // state.
    unlink(c.link.c_str());
    ASSERT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
  }
  // A file below the folder link is not removed through it.
  write_file(victim + "/f", "victim's f");
  // victim now holds a file named like the package's f, so deleting dest/cache/f through the link
  // would reach it.
  ASSERT_EQ(system(("rm -rf '" + dest + "/cache'").c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), (dest + "/cache").c_str()), 0);
  ASSERT_EQ(i_uninstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1);
  EXPECT_EQ(read_text(victim + "/f"), "victim's f");
}

// Outside the install path, a link that only root could have placed (the
// administrator's) is followed; one in a folder others may write is not.
TEST_F(PackageFiles, DestinationsElsewhereFollowOnlyRootPlacedLinks) {
  write_file(pkg + "/a", "a");
  write_file(root / "real/keep", "");
  // by_admin sits directly in root, a folder not opened to others here, and leads to real.
  ASSERT_EQ(symlink((root / "real").c_str(), (root / "by_admin").c_str()), 0);
  write_file(root / "open/keep", "");
  // open becomes writable by everyone, so the link planted in it is refused although it leads to
  // the same real folder.
  chmod((root / "open").c_str(), 0777);
  ASSERT_EQ(symlink((root / "real").c_str(), (root / "open/planted").c_str()), 0);

  auto admin = write_package("<Files>" + owner() + file_element("a", root / "by_admin") + "</Files>");
  ASSERT_EQ(i_doinstall_files(admin.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
  EXPECT_EQ(read_text(root / "real/a"), "a");
  // Removed so that the check after the refused install proves no new copy was made.
  unlink((root / "real/a").c_str());

  auto planted = write_package("<Files>" + owner() + file_element("a", root / "open/planted") + "</Files>");
  EXPECT_EQ(i_doinstall_files(planted.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 0);
  EXPECT_EQ(std::string(err), "refused link: " + root / "open/planted");
  EXPECT_FALSE(exists(root / "real/a"));
}

TEST_F(PackageFiles, InstallAndRemoveShowTheTextsPercentages) {
  write_file(pkg + "/f1", "1");
  write_file(pkg + "/f2", "2");
  write_file(pkg + "/f3", "3");
  // f* matches f1, f2 and f3, and share is a fourth record of type dir.
  auto doc = write_package("<Files>" + owner() + file_element("f*", "$install_path$/share") +
                           file_element("share", "$install_path$", "<Type>Dir</Type>") + "</Files>");
  ASSERT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
  // Three files and the folder: 4 records, so 20, 40, 60 for the files.
  EXPECT_EQ(ui.percents("Installing: "), (std::vector<int>{20, 40, 60}));
  EXPECT_EQ(read_text(dest + "/share/f2"), "2");
  // The file and folder modes come from owner()'s 644 and 755 defaults.
  EXPECT_EQ(mode_of(dest + "/share/f2"), 0644u);
  EXPECT_EQ(mode_of(dest + "/share"), 0755u);

  ASSERT_EQ(i_uninstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1);
  // Removal counts down from the record count. f1, the first file listed, is reported at 80 (four
  // steps of 100/5), then 60 and 40; only these three percentages are sent, and afterwards the
  // folder is gone.
  EXPECT_EQ(ui.percents("Removing: "), (std::vector<int>{80, 60, 40}));
  EXPECT_EQ(ui.texts("Removing: ").front(), "Removing: " + dest + "/share/f1:");
  EXPECT_FALSE(exists(dest + "/share"));
}

TEST_F(PackageFiles, ThreeRecordsGiveQuarterSteps) {
  for (const char *n : {"a", "b", "c"}) write_file(pkg + "/" + n, n);
  // ? matches the one-letter names a, b and c but not package.xml, so there are three records and
  // steps of 100/4 = 25.
  auto doc = write_package("<Files>" + owner() + file_element("?", "$install_path$") + "</Files>");
  ASSERT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
  ASSERT_EQ(i_uninstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1);
  EXPECT_EQ(ui.percents("Installing: "), (std::vector<int>{25, 50, 75}));
  // Removal runs the same steps downward.
  EXPECT_EQ(ui.percents("Removing: "), (std::vector<int>{75, 50, 25}));
}

TEST_F(PackageFiles, NinetyNineRecordsCutTowardZero) {
  std::string files;
  for (int i = 0; i < 99; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d", i);
    write_file(pkg + "/d/" + name, name);
  }
  auto doc = write_package("<Files>" + owner() + file_element("d/*", "$install_path$") + "</Files>");
  ASSERT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
  // 99 records give steps of 100/100. The 29th would be 29 in exact arithmetic; the value sent,
  // cut toward zero, is 28.
  EXPECT_EQ(ui.percents("Installing: ")[28], 28);  // the 29th record
}

TEST_F(PackageFiles, EveryFileNeedsAKnownOwnerOrGroup) {
  write_file(pkg + "/a", "a");
  struct Case {
    // extra is added inside the element; message is the whole error expected.
    std::string extra, message;
  } cases[] = {
      {"", "unable to change owner/group of " + dest + "/a (:)"},
      {"<chown>nosuchuser_kv</chown><chgrp>nosuchgroup_kv</chgrp>",
       "unable to change owner/group of " + dest + "/a (nosuchuser_kv:nosuchgroup_kv)"},
  };
  // With no owner given anywhere, the names in the message are empty, which gives (:); with
  // unknown names both appear. Either way the install fails.
  for (const auto &c : cases) {
    auto doc = write_package("<Files>" + file_element("a", "$install_path$", c.extra) + "</Files>");
    EXPECT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 0);
    EXPECT_EQ(std::string(err), c.message);
  }
}

TEST_F(PackageFiles, WithoutModeTheFileGetsModeZero) {
  write_file(pkg + "/a", "a");
  // There is an owner but neither DefaultFilePerms nor chmod, and the copy is left at mode 0.
  auto doc = write_package("<Files><DefaultOwner>" + current_user() + "</DefaultOwner>" +
                           file_element("a", "$install_path$") + "</Files>");
  ASSERT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
  EXPECT_EQ(mode_of(dest + "/a"), 0u);
}

TEST_F(PackageFiles, EmptyListFailsWithoutMessage) {
  // i_limitos_match gives 0 for linux (see PlatformFilter), so the list is empty.
  auto doc = write_package("<Files>" + file_element("a", "$install_path$", "<LimitOS>linux</LimitOS>") + "</Files>");
  // A marker text shows that neither call writes err when the list is empty.
  std::strcpy(err, "kept");
  EXPECT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 0);
  EXPECT_EQ(i_uninstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 0);
  EXPECT_STREQ(err, "kept");
}

// Replacing or removing an installed file unlinks it: a program still holding
// it keeps its inode, and a file of the user's beside it named like the
// forced delete's temporary ("f.tmp") is left alone. A file that cannot be
// unlinked still goes through the forced delete.
TEST_F(PackageFiles, ReplacedAndRemovedFilesAreUnlinkedInPlace) {
  write_file(pkg + "/f", "new");
  write_file(dest + "/f", "old");
  write_file(dest + "/f.tmp", "the user's");
  auto doc = write_package("<Files>" + owner() + file_element("f", "$install_path$") + "</Files>");
  // Held open across the install so the old inode can still be read.
  const int held = open((dest + "/f").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
  EXPECT_EQ(read_text(dest + "/f"), "new");
  char old[4] = "";
  // The held descriptor still reads old: the new content went into a new file under the name, not
  // over the old one.
  EXPECT_EQ(pread(held, old, 3, 0), 3);
  EXPECT_STREQ(old, "old");
  close(held);
  ASSERT_EQ(i_uninstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1);
  EXPECT_FALSE(exists(dest + "/f"));
  // f.tmp existed before the install and must outlast both the install and the removal.
  EXPECT_EQ(read_text(dest + "/f.tmp"), "the user's");
}

// With the status bar hidden (quiet above 2), no status line is formatted or
// sent, and the files are still installed.
TEST_F(PackageFiles, HiddenStatusBarGetsNoLines) {
  write_file(pkg + "/f", "1");
  auto doc = write_package("<Files>" + owner() + file_element("f", "$install_path$") + "</Files>");
  const int saved = i_global()->quiet;
  i_global()->quiet = 3;
  EXPECT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
  EXPECT_EQ(i_uninstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1);
  // The calls above use EXPECT rather than ASSERT, so a failure there still reaches this line, and
  // quiet is put back for later tests.
  i_global()->quiet = saved;
  EXPECT_TRUE(ui.texts("Installing: ").empty());
  EXPECT_TRUE(ui.texts("Removing: ").empty());
}

TEST_F(PackageFiles, ExistingFolderInTheWayFailsAndStays) {
  write_file(pkg + "/data", "new");
  // A folder with the user's content stands where the package's file data goes.
  write_file(dest + "/data/keep.txt", "user data");
  auto doc = write_package("<Files>" + owner() + file_element("data", "$install_path$") + "</Files>");
  EXPECT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 0);
  // The install fails rather than replace the folder, and the folder's content stays.
  EXPECT_EQ(read_text(dest + "/data/keep.txt"), "user data");
}

TEST_F(PackageFiles, TooLongPathsAreRefused) {
  // The install path alone is root plus 1000 characters, so every destination under it, with the
  // 41-character file name, is too long.
  std::string deep = root / std::string(1000, 'd');
  write_file(pkg + "/a" + std::string(40, 'x'), "a");
  auto doc = write_package("<Files>" + owner() + file_element("a*", "$install_path$") + "</Files>");
  int count = 0;
  EXPECT_EQ(i_populate_files_st(doc.get(), deep.c_str(), pkg.c_str(), &count, err, sizeof err), nullptr);
  EXPECT_NE(std::string(err).find("path too long"), std::string::npos);
}

TEST_F(PackageFiles, SameBaseNameConfigsGetSeparateBackups) {
  write_file(pkg + "/etc1/app.conf", "one");
  write_file(pkg + "/etc2/app.conf", "two");
  auto doc = write_package("<Files>" + owner() +
                           file_element("etc1/app.conf", "$install_path$/a", "<Type>Conf</Type>") +
                           file_element("etc2/app.conf", "$install_path$/b", "<Type>Conf</Type>") + "</Files>");
  ASSERT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
  write_file(dest + "/a/app.conf", "user one");
  write_file(dest + "/b/app.conf", "user two");
  std::string work = root / "work";
  // Both backups are stored under work/configs by base name, and the second gets .2. The folder is
  // made 0700 and the files 0600.
  ASSERT_EQ(i_backupconfigs(pkg.c_str(), work.c_str(), dest.c_str(), err, sizeof err), 1) << err;
  EXPECT_EQ(read_text(work + "/configs/app.conf"), "user one");
  EXPECT_EQ(read_text(work + "/configs/app.conf.2"), "user two");
  EXPECT_EQ(mode_of(work + "/configs"), 0700u);
  EXPECT_EQ(mode_of(work + "/configs/app.conf"), 0600u);

  write_file(dest + "/a/app.conf", "broken");
  write_file(dest + "/b/app.conf", "broken");
  // Each backup goes back to its own destination, so the .2 copy belongs to b.
  ASSERT_EQ(i_restoreconfigs(pkg.c_str(), work.c_str(), dest.c_str(), err, sizeof err), 1) << err;
  EXPECT_EQ(read_text(dest + "/a/app.conf"), "user one");
  EXPECT_EQ(read_text(dest + "/b/app.conf"), "user two");

  i_backuppath_st *list = nullptr;
  int count = 0;
  char *dir = nullptr;
  // dir is the backup folder with a trailing slash. Each entry keeps the base name and the package
  // source, so entry 1 is etc2's app.conf with base app.conf, not app.conf.2.
  ASSERT_EQ(i_config_files_backuppath(&list, &count, &dir, pkg.c_str(), work.c_str(), dest.c_str(), err, sizeof err), 1);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(std::string(dir), work + "/configs/");
  EXPECT_STREQ(list[1].base, "app.conf");
  EXPECT_EQ(std::string(list[1].source), pkg + "/etc2/app.conf");
  // The list and dir belong to the caller, and each is freed by its own call.
  i_free_backuppath(list, count);
  std::free(dir);
}

// A backup that cannot be written back fails the restore, naming the file
// and the reason, after the others are put back; a file that was missing at
// the backup has nothing to put back.
TEST_F(PackageFiles, RestoreNamesTheFileItCannotPutBack) {
  std::string files;
  for (const char *name : {"a.conf", "b.conf", "c.conf"}) {
    write_file(pkg + "/" + name, "default");
    files += file_element(name, "$install_path$", "<Type>Conf</Type>");
  }
  auto doc = write_package("<Files>" + owner() + files + "</Files>");
  ASSERT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
  // a.conf is missing when the backup runs, so nothing of it is saved.
  ASSERT_EQ(unlink((dest + "/a.conf").c_str()), 0);
  write_file(dest + "/b.conf", "user b");
  write_file(dest + "/c.conf", "user c");
  const std::string work = root / "work";
  ASSERT_EQ(i_backupconfigs(pkg.c_str(), work.c_str(), dest.c_str(), err, sizeof err), 1) << err;

  ASSERT_EQ(unlink((dest + "/b.conf").c_str()), 0);
  // b.conf becomes a folder, so writing its backup back fails with EISDIR.
  write_file(dest + "/b.conf/inside", "x");
  write_file(dest + "/c.conf", "broken");
  // The restore still puts c.conf back, returns 0 and names b.conf with the system's text for
  // EISDIR.
  EXPECT_EQ(i_restoreconfigs(pkg.c_str(), work.c_str(), dest.c_str(), err, sizeof err), 0);
  EXPECT_EQ(std::string(err), "unable to restore " + dest + "/b.conf: Is a directory");
  EXPECT_EQ(read_text(dest + "/c.conf"), "user c");
  // a.conf is not recreated because no backup of it exists.
  EXPECT_FALSE(exists(dest + "/a.conf"));
}

TEST_F(PackageFiles, BackupFolderThatIsALinkIsRefused) {
  write_file(pkg + "/app.conf", "x");
  auto doc = write_package("<Files>" + owner() + file_element("app.conf", "$install_path$", "<Type>Conf</Type>") + "</Files>");
  ASSERT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
  std::string work = root / "work";
  std::string victim = root / "victim";
  mkdir(work.c_str(), 0700);
  mkdir(victim.c_str(), 0700);
  // work/configs is a link to victim, standing where the backup folder would be made.
  ASSERT_EQ(symlink(victim.c_str(), (work + "/configs").c_str()), 0);
  EXPECT_EQ(i_backupconfigs(pkg.c_str(), work.c_str(), dest.c_str(), err, sizeof err), 0);
  // The message names the folder with its trailing slash, and nothing is written into victim.
  EXPECT_EQ(std::string(err), "unable to make config path for backup (" + work + "/configs/)");
  EXPECT_FALSE(exists(victim + "/app.conf"));
}

// A backup folder of ours that its group or others may write to could be
// filled with files that a restore then puts back.
TEST_F(PackageFiles, BackupFolderOthersCanWriteIsRefused) {
  write_file(pkg + "/app.conf", "x");
  auto doc = write_package("<Files>" + owner() + file_element("app.conf", "$install_path$", "<Type>Conf</Type>") + "</Files>");
  ASSERT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
  const std::string work = root / "work", configs = work + "/configs";
  mkdir(work.c_str(), 0700);
  // Group-writable, then writable by others: each one alone makes the folder refused.
  for (mode_t mode : {0770, 0707}) {
    // mkdir's mode is cut by the umask, so chmod sets the exact bits.
    mkdir(configs.c_str(), 0700);
    chmod(configs.c_str(), mode);
    EXPECT_EQ(i_backupconfigs(pkg.c_str(), work.c_str(), dest.c_str(), err, sizeof err), 0) << mode;
    EXPECT_FALSE(exists(configs + "/app.conf")) << mode;
    // Removed so that the next mode starts from a fresh folder.
    rmdir(configs.c_str());
  }
}

// Only a folder of ours with our marker, a regular file of ours that no one
// else may write, is a working folder the clean-up may remove; the answer is
// the same through a path and through the folder's descriptor.
TEST_F(PackageFiles, WorkFolderMarkers) {
  // Handing a file to another user needs root, so the two other-user cases only chown as root.
  // Otherwise everything stays ours and remains a work folder, which is why their expected result
  // is !as_root.
  const bool as_root = geteuid() == 0;
  const std::string marker = korvane::pkg::kWorkMarker;
  struct Case {
    const char *what;
    std::function<void(const std::string &)> make;
    bool work_folder;
  } cases[] = {
      {"made", [](const std::string &f) { ASSERT_TRUE(korvane::pkg::make_work_folder(f)); }, true},
      {"no marker", [](const std::string &f) { mkdir(f.c_str(), 0700); }, false},
      {"marker others may write",
       [&](const std::string &f) {
         ASSERT_TRUE(korvane::pkg::make_work_folder(f));
         chmod((f + "/" + marker).c_str(), 0666);
       },
       false},
      {"marker a link",
       [&](const std::string &f) {
         mkdir(f.c_str(), 0700);
         // A real file of ours at 0600 sits behind the link, so only the link itself disqualifies
         // the marker.
         write_file(f + "/real", "", 0600);
         ASSERT_EQ(symlink("real", (f + "/" + marker).c_str()), 0);
       },
       false},
      {"marker a folder",
       [&](const std::string &f) {
         mkdir(f.c_str(), 0700);
         mkdir((f + "/" + marker).c_str(), 0700);
       },
       false},
      {"marker of another user",
       [&](const std::string &f) {
         ASSERT_TRUE(korvane::pkg::make_work_folder(f));
         if (as_root) {
           // Gives the marker to uid and gid 65534 instead of the running user.
           ASSERT_EQ(chown((f + "/" + marker).c_str(), 65534, 65534), 0);
         }
       },
       !as_root},
      {"folder of another user",
       [&](const std::string &f) {
         ASSERT_TRUE(korvane::pkg::make_work_folder(f));
         if (as_root) {
           ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
         }
       },
       !as_root},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own folder, w0, w1 and so on, so w0 is the one built by make_work_folder.
    const std::string folder = root / ("w" + std::to_string(n++));
    c.make(folder);
    EXPECT_EQ(korvane::pkg::is_work_folder(folder), c.work_folder);
    // O_NOFOLLOW with O_DIRECTORY opens the folder itself, so the descriptor check sees the same
    // folder as the path check.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(korvane::pkg::is_work_folder_at(fd), c.work_folder);
    close(fd);
  }
  const std::string link = root / "link";
  ASSERT_EQ(symlink((root / "w0").c_str(), link.c_str()), 0);
  // A link to the accepted w0 is not a work folder when checked by path.
  EXPECT_FALSE(korvane::pkg::is_work_folder(link));
}

// A working folder is made anew or taken only when it is a marked one of
// ours: anything else under its name (another program's folder in a shared
// temporary folder, a link) stays as it is, nothing put into it, and the
// next free name is taken.
TEST_F(PackageFiles, WorkFolderNames) {
  const std::string marker = korvane::pkg::kWorkMarker;
  const std::string theirs = root / "theirs";
  ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
  write_file(theirs + "/state", "another program's\n", 0600);
  // errno is cleared so the EEXIST below is known to come from this call.
  errno = 0;
  // An existing folder without our marker is not taken over and gets no marker.
  EXPECT_FALSE(korvane::pkg::make_work_folder(theirs));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(exists(theirs + "/" + marker));

  const std::string elsewhere = root / "elsewhere";
  ASSERT_TRUE(korvane::pkg::make_work_folder(elsewhere));
  write_file(elsewhere + "/file", "kept\n", 0600);
  const std::string linked = root / "linked";
  // linked leads to elsewhere, a marked work folder, yet the link itself is not taken.
  ASSERT_EQ(symlink(elsewhere.c_str(), linked.c_str()), 0);
  const std::string left = root / "left";
  ASSERT_TRUE(korvane::pkg::make_work_folder(left));
  // left is a marked folder left by an earlier run, with a file still in it.
  write_file(left + "/old", "from a killed run\n", 0600);

  struct Case {
    std::string wanted, made;
  } cases[] = {{root / "free", root / "free"},
               {left, left},
               {theirs, theirs + "-1"},
               {linked, linked + "-1"}};
  // A free name and our marked folder are taken as asked; for theirs and linked the name with -1
  // appended is used.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.wanted);
    std::string dir = c.wanted;
    // dir is updated in place to the name actually made.
    ASSERT_TRUE(korvane::pkg::make_free_work_folder(dir));
    EXPECT_EQ(dir, c.made);
    EXPECT_TRUE(korvane::pkg::is_work_folder(dir));
  }
  // Taking left emptied its old content.
  EXPECT_FALSE(exists(left + "/old"));
  EXPECT_EQ(read_text(theirs + "/state"), "another program's\n");
  EXPECT_FALSE(exists(theirs + "/" + marker));
  // Work on linked did not go through the link into elsewhere.
  EXPECT_EQ(read_text(elsewhere + "/file"), "kept\n");
}

TEST_F(PackageFiles, ConfigReplacementsFollowTheElements) {
  write_file(dest + "/app.conf", "home=@HOME@ os=@OS@ keep");
  // Three replacements: @HOME@ becomes dest/var; @OS@ is limited to win32 and so is skipped here;
  // $other$ does not occur in the file.
  auto doc = write_package(
      "<ConfigReplace><OldTag>@HOME@</OldTag><NewTag>$install_path$/var</NewTag></ConfigReplace>"
      "<ConfigReplace><OldTag>@OS@</OldTag><NewTag>linux</NewTag><LimitOs>win32</LimitOs></ConfigReplace>"
      "<ConfigReplace><OldTag>$other$</OldTag></ConfigReplace>");
  std::string file = dest + "/app.conf";
  ASSERT_EQ(i_config_replacevars_file(doc.get(), file.c_str(), dest.c_str(), nullptr, err, sizeof err), 1) << err;
  EXPECT_EQ(read_text(file), "home=" + dest + "/var os=@OS@ keep");

  auto missing = write_package(
      "<ConfigReplace><OldTag>keep</OldTag><NewTag>kept</NewTag></ConfigReplace>"
      "<ConfigReplace><NewTag>x</NewTag><LimitOs>win32</LimitOs></ConfigReplace>");
  // The second element lacks OldTag and fails the call although its LimitOs would skip it, so the
  // tag is checked before the platform. The first element's change, keep to kept, is already in
  // the file.
  EXPECT_EQ(i_config_replacevars_file(missing.get(), file.c_str(), dest.c_str(), nullptr, err, sizeof err), 0);
  EXPECT_STREQ(err, "../common/c/installer/install_package(): Valid OldTag not specified");
  EXPECT_EQ(read_text(file), "home=" + dest + "/var os=@OS@ kept");
}

// Lists the names in a folder without . and ..; a folder that cannot be opened gives an empty
// list. The order is readdir's, so tests only compare lists of one name.
std::vector<std::string> names_in(const std::string &folder) {
  std::vector<std::string> names;
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// After the files are installed, the engine writes the configuration files
// again: the restore of a rollback, the text replacements and the merge of an
// upgrade. A user who owns the file's folder may have put a link there in
// between; each step refuses it, and writes anew keeping owner and mode.
TEST_F(PackageFiles, ConfigWritesAfterInstallRefuseLinks) {
  write_file(pkg + "/etc/app.conf", "[main]\r\nhome=@HOME@\r\n");
  auto doc = write_package("<Files>" + owner() + file_element("etc", "$install_path$", "<Type>Dir</Type>") +
                           file_element("etc/app.conf", "$install_path$/etc", "<Type>Conf</Type>") +
                           "</Files><ConfigReplace><OldTag>@HOME@</OldTag><NewTag>$install_path$</NewTag>"
                           "</ConfigReplace>");
  const std::string conf = dest + "/etc/app.conf", work = root / "work", victim = root / "victim";
  // victim holds a private file that no step may change, open up or place anything beside.
  write_file(victim + "/secret", "password=hunter2\n", 0600);
  chmod(victim.c_str(), 0700);
  ASSERT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
  // One backup is taken up front, and the restore step writes it back on each run.
  ASSERT_EQ(i_backupconfigs(pkg.c_str(), work.c_str(), dest.c_str(), err, sizeof err), 1) << err;

  struct Step {
    const char *what;
    std::function<bool()> run;
  } steps[] = {
      {"restore", [&] { return i_restoreconfigs(pkg.c_str(), work.c_str(), dest.c_str(), err, sizeof err) == 1; }},
      {"replacements", [&] { return korvane::pkg::replace_vars_in_installed(doc.get(), dest.c_str(), conf, err, sizeof err); }},
      {"merge", [&] {
         return korvane::pkg::merge_previous_configs(pkg.c_str(), pkg.c_str(), tmp.c_str(), work.c_str(),
                                                     dest.c_str(), err, sizeof err);
       }},
  };
  struct Plant {
    const char *what;
    std::string link, target;
  } plants[] = {
      {"in the file's place", conf, victim + "/secret"},
      {"dangling, in the file's place", conf, victim + "/made"},
      {"in the folder's place", dest + "/etc", victim},
  };
  // Each step starts from a fresh install. The conf is then given another owner and mode 0640, so
  // the step must keep both when it writes the file anew.
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
    ASSERT_EQ(chown(conf.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(conf.c_str(), 0640), 0);
    ASSERT_TRUE(step.run()) << err;
    struct stat st {};
    // lstat, so a link left in the file's place would fail the S_ISREG check.
    ASSERT_EQ(lstat(conf.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(read_text(conf).find("home="), std::string::npos);
    // Only the file itself is left in its folder: no new file stays behind.
    EXPECT_EQ(names_in(dest + "/etc"), std::vector<std::string>{"app.conf"});

    // Each plant puts a link in place of the conf or the whole etc folder. The step must fail
    // naming that link, and victim must end with only its unchanged secret.
    for (const Plant &plant : plants) {
      SCOPED_TRACE(plant.what);
      ASSERT_EQ(system(("rm -rf '" + plant.link + "'").c_str()), 0);
      ASSERT_EQ(symlink(plant.target.c_str(), plant.link.c_str()), 0);
      err[0] = '\0';
      EXPECT_FALSE(step.run());
      EXPECT_EQ(std::string(err), "refused link: " + plant.link);
      EXPECT_EQ(read_text(victim + "/secret"), "password=hunter2\n");
      EXPECT_EQ(mode_of(victim + "/secret"), 0600u);
      EXPECT_EQ(names_in(victim), std::vector<std::string>{"secret"});
      unlink(plant.link.c_str());
      // Reinstalls so that the next plant or step starts with the real file and folder.
      ASSERT_EQ(i_doinstall_files(doc.get(), dest.c_str(), pkg.c_str(), tmp.c_str(), err, sizeof err), 1) << err;
    }
  }
}

TEST_F(PackageFiles, AgreementAndReadme) {
  auto none = write_package("");
  // There is no EULA_File, so the call returns 1 and shows nothing.
  EXPECT_EQ(i_install_showeula(none.get(), pkg.c_str()), 1);
  EXPECT_TRUE(ui.eulas_shown.empty());

  write_file(pkg + "/EULA.txt", "the terms");
  auto eula = write_package("<EULA_File>EULA.txt</EULA_File>");
  // FakeUi accepts until eula_answer is set to 0; then the same text is shown and 0 returned.
  EXPECT_EQ(i_install_showeula(eula.get(), pkg.c_str()), 1);
  ui.eula_answer = 0;
  EXPECT_EQ(i_install_showeula(eula.get(), pkg.c_str()), 0);
  EXPECT_EQ(ui.eulas_shown, (std::vector<std::string>{"the terms", "the terms"}));

  auto missing = write_package("<EULA_File>missing.txt</EULA_File>");
  EXPECT_EQ(i_install_showeula(missing.get(), pkg.c_str()), 0);
  ASSERT_EQ(ui.messages.size(), 1u);
  // rfind at position 0 checks that the message begins with the prefix.
  EXPECT_EQ(ui.messages[0].rfind("unable to read EULA: ", 0), 0u);

  write_file(root / "outside.txt", "not the package's");
  // A name climbing out of pkg is refused, nothing more is shown and the count stays at 2.
  auto outside = write_package("<EULA_File>../outside.txt</EULA_File>");
  EXPECT_EQ(i_install_showeula(outside.get(), pkg.c_str()), 0);
  EXPECT_EQ(ui.eulas_shown.size(), 2u);

  // MacOSXReadme gives the HTML and DefaultReadme gives the text; both are recorded as one pair
  // with the text path first, resolved against /opt/p.
  auto readme = write_package(
      "<MacOSXReadme><HTML>$install_path$/r.html</HTML></MacOSXReadme>"
      "<DefaultReadme><Text>$install_path$/r.txt</Text></DefaultReadme>");
  EXPECT_EQ(i_install_showreadme(readme.get(), "/opt/p"), 1);
  EXPECT_EQ(ui.readmes, (std::vector<std::pair<std::string, std::string>>{{"/opt/p/r.txt", "/opt/p/r.html"}}));
  // With no readme elements the call returns 1 and records nothing.
  EXPECT_EQ(i_install_showreadme(none.get(), "/opt/p"), 1);
  EXPECT_EQ(ui.readmes.size(), 1u);
}

// The agreement is read as the package's files are: a link is followed only
// to a file inside the package. A readme is an installed file: a link in its
// place below the install path is not handed to the window.
TEST_F(PackageFiles, AgreementAndReadmeLinks) {
  write_file(root / "secret", "password=hunter2");
  write_file(pkg + "/terms.txt", "the terms");
  // inside.txt leads to a file in pkg and is followed; EULA.txt leads out of pkg.
  ASSERT_EQ(symlink("terms.txt", (pkg + "/inside.txt").c_str()), 0);
  ASSERT_EQ(symlink((root / "secret").c_str(), (pkg + "/EULA.txt").c_str()), 0);
  auto inside = write_package("<EULA_File>inside.txt</EULA_File>");
  EXPECT_EQ(i_install_showeula(inside.get(), pkg.c_str()), 1);
  auto outside = write_package("<EULA_File>EULA.txt</EULA_File>");
  EXPECT_EQ(i_install_showeula(outside.get(), pkg.c_str()), 0);
  EXPECT_EQ(ui.eulas_shown, std::vector<std::string>{"the terms"});
  EXPECT_EQ(ui.messages, std::vector<std::string>{"unable to read EULA: refused package link: " + pkg + "/EULA.txt"});

  write_file(dest + "/docs/r.html", "shown");
  // r.txt below the install path leads out, and folder is a link to a folder.
  ASSERT_EQ(symlink((root / "secret").c_str(), (dest + "/docs/r.txt").c_str()), 0);
  ASSERT_EQ(symlink((root / "outside").c_str(), (dest + "/folder").c_str()), 0);
  // text and html are the readme entries, and refused is the path the message names: either the
  // linked file itself or the folder link on the HTML file's way.
  struct Case {
    std::string text, html, refused;
  } cases[] = {
      {"$install_path$/docs/r.txt", "$install_path$/docs/r.html", dest + "/docs/r.txt"},
      {"", "$install_path$/folder/r.html", dest + "/folder"},
  };
  for (const Case &c : cases) {
    ui.messages.clear();
    auto doc = write_package("<DefaultReadme>" + (c.text.empty() ? "" : "<Text>" + c.text + "</Text>") +
                             "<HTML>" + c.html + "</HTML></DefaultReadme>");
    // One refused path fails the call even when the other entry is a real file.
    EXPECT_EQ(i_install_showreadme(doc.get(), dest.c_str()), 0) << c.refused;
    EXPECT_EQ(ui.messages, std::vector<std::string>{"refused link: " + c.refused});
  }
  // None of the cases handed anything to the window.
  EXPECT_TRUE(ui.readmes.empty());
  auto html = write_package("<DefaultReadme><HTML>$install_path$/docs/r.html</HTML></DefaultReadme>");
  EXPECT_EQ(i_install_showreadme(html.get(), dest.c_str()), 1);
  // The install path itself is the administrator's choice, a link or not.
  ASSERT_EQ(symlink(dest.c_str(), (root / "linked").c_str()), 0);
  // Reaching dest through root/linked still shows the readme.
  EXPECT_EQ(i_install_showreadme(html.get(), (root / "linked").c_str()), 1);
  auto at_path = write_package("<DefaultReadme><HTML>$install_path$</HTML></DefaultReadme>");
  EXPECT_EQ(i_install_showreadme(at_path.get(), (root / "linked").c_str()), 1);
  // Three readmes are shown: the HTML through dest, the same HTML through linked, and linked
  // itself.
  EXPECT_EQ(ui.readmes.size(), 3u);
}

}  // namespace
