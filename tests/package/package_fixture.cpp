/*
 * Gives each test its own scratch root and small file and XML builders. TempRoot makes a fresh
 * folder under the system temp directory with mkdtemp and points KORVANE_ROOT at it, so code that
 * reads that variable works inside the folder. Its destructor clears the variable and deletes the
 * tree, but if the running test has already failed it keeps the tree and prints its path. The stat
 * helpers use lstat, so a symlink is judged as itself, not as its target. package_xml and
 * file_element join strings as given, with no escaping.
 */
#include "package_fixture.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TempRoot::TempRoot() {
  // mkdtemp rewrites the six trailing X characters in place, so templ must be a writable buffer
  // and must live until path_ copies the result.
  std::string templ = (fs::temp_directory_path() / "korvane-pkg-XXXXXX").string();
  char *made = mkdtemp(templ.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
  setenv("KORVANE_ROOT", path_.c_str(), 1);
}

TempRoot::~TempRoot() {
  unsetenv("KORVANE_ROOT");
  if (::testing::Test::HasFailure()) {
    std::fprintf(stderr, "kept test folder %s\n", path_.c_str());
    return;
  }
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void write_file(const std::string &path, const std::string &text, unsigned mode) {
  fs::create_directories(fs::path(path).parent_path());
  // The temporary stream flushes and closes at the end of this statement, before chmod runs. chmod
  // is not narrowed by the umask, so the file gets exactly the requested mode.
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string &path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool is_dir(const std::string &path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

unsigned mode_of(const std::string &path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits, so a regular 0755 file gives 0755.
  return st.st_mode & 07777;
}

std::string current_user() { return getpwuid(geteuid())->pw_name; }
std::string current_group() { return getgrgid(getegid())->gr_name; }

std::string package_xml(const std::string &body) {
  return "<?xml version=\"1.0\"?>\n<InstallPackage>\n" + body + "\n</InstallPackage>\n";
}

std::string file_element(const std::string &name, const std::string &dest,
                         const std::string &extra) {
  return "<File><Name>" + name + "</Name><DefaultInstallPath>" + dest +
         "</DefaultInstallPath>" + extra + "</File>";
}
