// A private root with an installer.xml naming an archive directory, an
// offline directory beside it, and the account-server peer when a test needs
// it.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "account_fixture.h"
#include "encodings.h"
#include "i_license_list.h"
#include "installer_archives.h"

namespace korvane::test {

// Returns the MD5 of `data` as the text mc_md5 writes into a 33-byte buffer: 32 hex digits and the
// closing NUL. The empty initializer zero-fills the buffer, so `out` is still a terminated string
// when the result is built from it.
inline std::string md5_hex(const std::string &data) {
  char out[33] = "";
  mc_md5(data.data(), data.size(), out);
  return out;
}

// Reads a whole file as bytes. A file that cannot be opened gives an empty string, because the
// stream stays empty. Tests compare with "" to show that nothing was written.
inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the parent folders first, so a test can place files in radiv_ or offline_ before the
// code under test has made them. An existing file is overwritten.
inline void put(const std::string &path, const std::string &data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// Uses lstat, so a dangling symlink still counts as present.
inline bool present(const std::string &path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

class ArchiveTest : public AccountServerTest {
 protected:
  // The order matters: the base SetUp provides dir_ before KORVANE_ROOT is pointed at it. Row 5 on
  // "box" matches the id in write_offline_list's entry.
  void SetUp() override {
    AccountServerTest::SetUp();
    root_env_ = std::make_unique<ScopedEnv>("KORVANE_ROOT", dir_);
    radiv_ = dir_ + "/radiv";
    offline_ = dir_ + "/offline";
    write_installer_xml("<RadivPath>" + radiv_ + "</RadivPath>");
    row_.id = 5;
    row_.compname = const_cast<char *>("box");
  }
  // Frees the last result of get() and restores the environment before the base fixture tears down
  // the folder.
  void TearDown() override {
    std::free(path_);
    root_env_.reset();
    AccountServerTest::TearDown();
  }

  // OSType MacOSX and Arch ppc correspond to the opsys "MacOSX-ppc" in the offline list.
  // `settings` and `packages` are spliced in unchanged, so an empty `settings` leaves out
  // RadivPath.
  void write_installer_xml(const std::string &settings, const std::string &packages = "") {
    put(dir_ + "/etc/korvane/installer.xml",
        "<Installer><OSType>MacOSX</OSType><Arch>ppc</Arch><Ext></Ext><ver_major>1</ver_major>"
        "<ver_minor>0</ver_minor><ver_release>20</ver_release>" +
            settings + packages + "</Installer>");
  }
  // offline_licenses.xml naming `file` for row 5 at 1.2.3.
  void write_offline_list(const std::string &file, const std::string &prefix = "") {
    put(offline_ + "/" + prefix + "offline_licenses.xml",
        "<LicenseList><License><id>5</id><product>gw</product><opsys>MacOSX-ppc</opsys>"
        "<max_release_version>1.2.3</max_release_version><files><file version=\"1.2.3\">" +
            file + "</file></files></License></LicenseList>");
  }
  // An archive and its sum file (of `sum_of`, the archive itself by default).
  static void write_pair(const std::string &dir, const std::string &name, const std::string &data,
                         const std::string *sum_of = nullptr) {
    put(dir + "/" + name, data);
    put(dir + "/" + name + ".md5", md5_hex(sum_of ? *sum_of : data) + "  " + name + "\n");
  }
  // Marks the row installed at 1.2.3, the version the offline list names. The name is stored as a
  // pointer, not a copy, so it must outlive the row's use.
  void keep_installed(const char *radiv_name) {
    row_.installed_version[0] = 1;
    row_.installed_version[1] = 2;
    row_.installed_version[2] = 3;
    row_.radiv_name = const_cast<char *>(radiv_name);
  }

  // Frees the previous result and clears err_, so each call's outcome and message stand on their
  // own. Without `offline_dir`, the fixture's offline folder is used.
  int get(int online, const char *offline_dir = nullptr) {
    std::free(path_);
    path_ = nullptr;
    err_[0] = '\0';
    return i_combined_download_radiv(online, "me@example.org", "pw", offline_dir ? offline_dir : offline_.c_str(),
                                     &row_, 0, 1, 2, 3, &path_, err_, sizeof err_);
  }
  // Everything below the test's folder, outside the archive directory and the
  // files a test wrote, that a download must never create.
  std::vector<std::string> files_outside_radiv() const {
    // Paths are skipped by prefix, using rfind at position 0. Directories and key, certificate and
    // debug files are skipped as well, so only stray regular files are reported.
    std::vector<std::string> out;
    for (auto &e : std::filesystem::recursive_directory_iterator(dir_)) {
      const std::string p = e.path().string();
      if (p.rfind(radiv_, 0) == 0 || p.rfind(offline_, 0) == 0 || p.rfind(dir_ + "/etc", 0) == 0 ||
          p.rfind(dir_ + "/www", 0) == 0 || p.find("installdebug") != std::string::npos ||
          p.find(".pem") != std::string::npos || p.find(".key") != std::string::npos ||
          p.find(".crt") != std::string::npos || e.is_directory())
        continue;
      out.push_back(p);
    }
    return out;
  }

  std::unique_ptr<ScopedEnv> root_env_;
  std::string radiv_, offline_;
  // Zero-initialized, so fields a test does not set stay empty.
  i_license_list row_{};
  // Result of the last get(), owned here and released with std::free.
  char *path_ = nullptr;
};

}  // namespace korvane::test
