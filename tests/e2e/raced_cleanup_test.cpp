// A user who owns the folder that holds a working folder (not sticky) may
// rename what is in it at will: swap the working folder for a link to a
// folder of the same name elsewhere while a run's start-up clean-up works.
// The clean-up removes only what lies in the working folder it checked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <cstdio>
#include <regex>
#include <set>
#include <thread>

#include "tests/e2e/held_run.h"

namespace korvane::e2e {
namespace {

constexpr uid_t kNobody = 65534;
constexpr const char *kWorkMarker = ".korvaneinstaller-work";

std::vector<std::string> as_nobody(std::vector<std::string> command) {
  command.insert(command.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
  return command;
}

// A folder that looks like one a killed run left: its marker (our
// working-folder marker, or the marker of an upgrade's kept backups) and a
// file. Without a marker name, a folder with a file.
void left_folder(const std::string &path, const std::string &marker = "",
                 const std::string &marker_text = "") {
  ASSERT_EQ(run("/bin/mkdir", {"-p", "-m", "0700", path}, {}).status, 0);
  if (!marker.empty()) {
    ASSERT_TRUE(write_text(path + "/" + marker, marker_text));
    ASSERT_EQ(chmod((path + "/" + marker).c_str(), 0600), 0);
  }
  ASSERT_TRUE(write_text(path + "/file", "kept\n"));
}

class RacedCleanup : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    self_install();
    ASSERT_EQ(chmod(root().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(parent().c_str(), 0755), 0);
    ASSERT_EQ(chown(parent().c_str(), kNobody, kNobody), 0);
  }

  // nobody's folder, holding the working folder and nobody's link to the
  // folder of the same name elsewhere.
  std::string parent() const { return root() + "/shared"; }
  std::string work() const { return parent() + "/kdir"; }
  std::string swap() const { return parent() + "/swap"; }
  std::string victim() const { return root() + "/victim"; }
  std::string elsewhere() const { return victim() + "/kdir"; }

  // The working folder named by `setting`, empty, and the link beside it;
  // the other settings as self-installation wrote them.
  void work_folder_for(const std::string &setting) {
    ASSERT_EQ(run("/bin/rm", {"-rf", work(), swap(), victim()}, {}).status, 0);
    ASSERT_EQ(mkdir(work().c_str(), 0700), 0);
    ASSERT_EQ(run("/bin/mkdir", {"-p", elsewhere()}, {}).status, 0);
    ASSERT_EQ(run("/usr/bin/setpriv", as_nobody({"/bin/ln", "-s", elsewhere(), swap()}), {}).status,
              0);
    std::string xml = installer_xml();
    for (const auto &[name, path] :
         {std::pair<std::string, std::string>{"TmpPath", root() + "/var/tmp/korvaneinstaller"},
          {"ArchivePath", root() + "/var/backups/korvaneinstaller"}}) {
      const std::string value = name == setting ? work() : path;
      xml = std::regex_replace(xml, std::regex("<" + name + ">[^<]*</" + name + ">"),
                               "<" + name + ">" + value + "</" + name + ">");
    }
    ASSERT_NE(xml.find(">" + work() + "<"), std::string::npos) << xml;
    ASSERT_TRUE(write_text(root() + "/etc/korvane/installer.xml", xml));
  }

  // What nobody's renameat2(RENAME_EXCHANGE) does.
  void swap_places() {
    ASSERT_EQ(renameat2(AT_FDCWD, work().c_str(), AT_FDCWD, swap().c_str(), RENAME_EXCHANGE), 0);
  }
  void put_back() {
    struct stat st {};
    ASSERT_EQ(lstat(work().c_str(), &st), 0);
    if (S_ISLNK(st.st_mode)) swap_places();
  }

  // Each run ends after the start-up (the installer is installed already).
  RunResult start_up() { return run_installed({"-q", "-q", "-S"}); }
};

struct Leftover {
  const char *setting;
  const char *marker;
  const char *marker_text;
};
const Leftover kLeftovers[] = {
    {"TmpPath", kWorkMarker, ""},
    {"ArchivePath", kWorkMarker, ""},
    // The kept backups of an upgrade whose copy installer.xml no longer records.
    {"ArchivePath", "upgrade", "product=gone\nversion=1.0.0\ninstall_path=/opt/gone\n"},
};

// nobody swaps the two as fast as it can while runs start; a folder of the
// same name and form lies elsewhere.
TEST_F(RacedCleanup, ASwapLoopDuringRunsRemovesNothingElsewhere) {
  constexpr int kRuns = 60;
  for (const Leftover &c : kLeftovers) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.marker);
    work_folder_for(c.setting);
    left_folder(work() + "/q-1.0.0", c.marker, c.marker_text);
    left_folder(elsewhere() + "/q-1.0.0", c.marker, c.marker_text);
    const std::set<std::string> kept = listing(victim());

    Started swapper(start("/usr/bin/setpriv",
                          as_nobody({"/usr/bin/python3", "-c",
                                     "import ctypes, sys\n"
                                     "libc = ctypes.CDLL('libc.so.6', use_errno=True)\n"
                                     "a, b = sys.argv[1].encode(), sys.argv[2].encode()\n"
                                     "while True: libc.renameat2(-100, a, -100, b, 2)\n",
                                     work(), swap()}),
                          RunOptions{}));
    int lost_at = 0, cleaned = 0;
    for (int n = 1; n <= kRuns && !lost_at; ++n) {
      // A run whose start-up check finds the link in place stops there.
      if (start_up().status == 2) ++cleaned;
      if (listing(victim()) != kept) lost_at = n;
    }
    swapper.kill_and_reap();
    EXPECT_EQ(lost_at, 0) << "the folder elsewhere lost files at run " << lost_at;
    EXPECT_EQ(listing(victim()), kept);
    if (!lost_at) {
      EXPECT_GT(cleaned, kRuns / 10) << "too few runs reached the clean-up";
    }
    std::printf("%s %s: %d of %d runs reached the clean-up\n", c.setting, c.marker, cleaned,
                kRuns);

    // With no one racing, the leftover goes.
    put_back();
    left_folder(work() + "/q-1.0.0", c.marker, c.marker_text);
    const RunResult r = start_up();
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_FALSE(exists(work() + "/q-1.0.0"));
    EXPECT_EQ(listing(victim()), kept);
  }
}

// The swap made exactly after the leftover's marker was found: strace holds
// the run at the end of that check while the folders change places.
TEST_F(RacedCleanup, ASwapAfterTheMarkerCheckRemovesOnlyTheLeftover) {
  for (const char *setting : {"TmpPath", "ArchivePath"}) {
    SCOPED_TRACE(setting);
    work_folder_for(setting);
    left_folder(work() + "/q-1.0.0", kWorkMarker);
    // Not even marked: nothing of the clean-up's own checks looks at it.
    left_folder(elsewhere() + "/q-1.0.0");
    const std::set<std::string> kept = listing(victim());
    const std::string trace = root() + "/trace";
    ASSERT_EQ(run("/bin/rm", {"-f", trace}, {}).status, 0);

    // The check names the marker by its whole path, or relative to the
    // folder's descriptor. (LeakSanitizer cannot work under ptrace.)
    RunOptions traced = options();
    traced.env.push_back("ASAN_OPTIONS=detect_leaks=0");
    auto held = std::async(std::launch::async, [&] {
      return run("/usr/bin/strace",
                 {"-f", "-qq", "-o", trace, "-e", "trace=newfstatat", "-e",
                  "inject=newfstatat:delay_exit=1500000", "-P", work() + "/q-1.0.0/" + kWorkMarker,
                  "-P", kWorkMarker, installed_program(), "-q", "-q", "-S"},
                 traced);
    });
    bool at_check = false;
    for (int i = 0; i < 3000 && !at_check; ++i) {
      at_check = read_file(trace).find("(DELAYED)") != std::string::npos;
      if (!at_check) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (at_check) swap_places();
    const RunResult r = held.get();
    ASSERT_TRUE(at_check) << "the run never checked the marker:\n" << read_file(trace) << r.out;
    EXPECT_EQ(r.status, 2) << r.out;

    EXPECT_EQ(listing(victim()), kept);
    EXPECT_FALSE(exists(swap() + "/q-1.0.0")) << "the leftover itself stayed";
    put_back();
  }
}

}  // namespace
}  // namespace korvane::e2e
