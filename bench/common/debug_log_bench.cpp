// Cost of one debug log line with an installer.xml of thousands of packages:
// with the location reused while installer.xml is unchanged, and with the
// file touched before every line (a parse per line).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "installer_common.h"

namespace {

struct Root {
  Root() {
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvane-bench-XXXXXX";
    path = mkdtemp(pattern.data());
    std::filesystem::create_directories(path + "/etc/korvane");
    xml = path + "/etc/korvane/installer.xml";
    std::ofstream out(xml);
    out << "<Installer><InstallPath>/opt/korvane</InstallPath>";
    for (int i = 0; i < 3000; ++i)
      out << "<Package><product>product" << i << "</product><license_id>" << i
          << "</license_id><VersionMajor>1</VersionMajor><InstallPath>/opt/p" << i
          << "</InstallPath><History/></Package>";
    out << "</Installer>";
    out.close();
    setenv("KORVANE_ROOT", path.c_str(), 1);
  }
  ~Root() { std::filesystem::remove_all(path); }
  std::string path, xml;
};

void BM_LogLineUnchangedXml(benchmark::State &state) {
  Root root;
  for (auto _ : state) i_debuglog("%s(): line %d\r\n", "bench", 1);
}
BENCHMARK(BM_LogLineUnchangedXml);

void BM_LogLineTouchedXml(benchmark::State &state) {
  Root root;
  long tick = 0;
  for (auto _ : state) {
    timespec times[2] = {{1000, ++tick % 1000000000}, {1000, tick % 1000000000}};
    utimensat(AT_FDCWD, root.xml.c_str(), times, 0);
    i_debuglog("%s(): line %d\r\n", "bench", 1);
  }
}
BENCHMARK(BM_LogLineTouchedXml);

}  // namespace
