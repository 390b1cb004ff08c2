// installer.xml with 1,000 Package entries: one insert, one update, and the
// cost of a debug-log line against the same line with an empty database.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "i_installer_db.h"
#include "installer_common.h"

namespace {

namespace fs = std::filesystem;

// Points KORVANE_ROOT and TEMP at a fresh temporary directory, so the functions under test read
// and write installer.xml there; the destructor deletes the directory.
struct Root {
  Root() {
    char tmpl[] = "/tmp/korvane_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    fs::create_directories(dir + "/etc/korvane");
    setenv("KORVANE_ROOT", dir.c_str(), 1);
    setenv("TEMP", dir.c_str(), 1);
  }
  ~Root() { fs::remove_all(dir); }
  std::string dir;
};

// Product names run from Product0 upward and license ids from 1 upward; with 1000 packages, the
// last entry is Product999 with license id 1000.
std::string database(int packages) {
  std::string xml =
      "<Installer><OSType>MacOSX</OSType><Arch>ppc</Arch><Ext></Ext><InstallPath>/opt/korvane"
      "</InstallPath><ArchivePath>/tmp</ArchivePath>\n";
  for (int i = 0; i < packages; ++i)
    xml += "<Package><product>Product" + std::to_string(i) + "</product><compname>host</compname>"
           "<license_id>" + std::to_string(i + 1) + "</license_id><type>initial_install</type>"
           "<timestamp>1700000000</timestamp><VersionMajor>1</VersionMajor><VersionMinor>2</VersionMinor>"
           "<VersionRelease>3</VersionRelease><InstallPath>/opt/p" + std::to_string(i) +
           "</InstallPath><RadivName>p.radiv</RadivName><History/></Package>\n";
  return xml + "</Installer>\n";
}

void write_database(const Root &root, int packages) {
  std::ofstream(root.dir + "/etc/korvane/installer.xml") << database(packages);
}

void BM_InsertPackage(benchmark::State &state) {
  Root root;
  i_productversion pv{const_cast<char *>("NewProduct"), 2, 0, 0};
  char err[256];
  for (auto _ : state) {
    // Rewriting the file with timing paused means every insert starts from the same 1000-package
    // file, and the cost of writing it is left out.
    state.PauseTiming();
    write_database(root, 1000);
    state.ResumeTiming();
    // License id 5000 is not among the ids 1..1000 that are written.
    if (!i_installer_insertpackageinfo(&pv, "host", 5000, "/opt/new", "n.radiv", err, sizeof err))
      state.SkipWithError(err);
  }
}
BENCHMARK(BM_InsertPackage)->Unit(benchmark::kMillisecond);

void BM_UpdatePackage(benchmark::State &state) {
  Root root;
  // Product999 with license 1000 is the last package that database(1000) writes.
  i_productversion pv{const_cast<char *>("Product999"), 1, 3, 0};
  char err[256];
  for (auto _ : state) {
    state.PauseTiming();
    write_database(root, 1000);
    state.ResumeTiming();
    if (!i_installer_updatepackageinfo(&pv, "host", 1000, "u.radiv", err, sizeof err))
      state.SkipWithError(err);
  }
}
BENCHMARK(BM_UpdatePackage)->Unit(benchmark::kMillisecond);

// One log line; the argument is the number of packages in installer.xml.
void BM_DebugLogLine(benchmark::State &state) {
  Root root;
  // The file is written once, before timing starts. With Arg(0), it holds only the header and no
  // packages, which gives the baseline for Arg(1000).
  write_database(root, static_cast<int>(state.range(0)));
  for (auto _ : state) i_debuglog("%s(): a line of the log %d\r\n", "bench", 42);
}
BENCHMARK(BM_DebugLogLine)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
