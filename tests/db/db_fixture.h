// A private root with an installer.xml for each test.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "i_installer_db.h"

namespace fs = std::filesystem;

inline constexpr const char *kBaseXml =
    "<Installer><OSType>MacOSX</OSType><Arch>ppc</Arch><Ext></Ext>"
    "<ver_major>1</ver_major><ver_minor>0</ver_minor><ver_release>20</ver_release>"
    "<TmpPath>/tmp/k</TmpPath><RadivPath>/var/radiv</RadivPath>"
    "<InstallPath>/opt/korvane</InstallPath><ArchivePath>ARCHIVE</ArchivePath>";

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/korvane_db_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    root_ = tmpl;
    fs::create_directories(root_ / "etc/korvane");
    fs::create_directories(root_ / "archive");
    setenv("KORVANE_ROOT", root_.c_str(), 1);
    setenv("TEMP", root_.c_str(), 1);  // the debug log stays in the test's folder
  }
  void TearDown() override {
    unsetenv("KORVANE_ROOT");
    if (!HasFailure()) fs::remove_all(root_);
    else std::cerr << "kept " << root_ << "\n";
  }

  fs::path xml_path() const { return root_ / "etc/korvane/installer.xml"; }
  fs::path archive_dir() const { return root_ / "archive"; }

  // The base document with `children` appended inside Installer.
  void write_xml(const std::string &children) {
    std::string text = kBaseXml;
    const std::string dir = archive_dir().string();
    text.replace(text.find("ARCHIVE"), 7, dir);
    write_raw(text + children + "</Installer>");
  }
  void write_raw(const std::string &text) { std::ofstream(xml_path(), std::ios::binary) << text; }
  std::string read_xml() const {
    std::ifstream in(xml_path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The document without the writer's indentation between tags.
  std::string compact_xml() const { return std::regex_replace(read_xml(), std::regex(">\\s+<"), "><"); }

  char err[256] = "";
  fs::path root_;
};

// Frees a malloc'ed text at the end of a scope.
struct Owned {
  char *p = nullptr;
  ~Owned() { std::free(p); }
  std::string str() const { return p ? p : "(null)"; }
};
