// A temporary root (KORVANE_ROOT) with package folders written by the test.
#pragma once

#include <string>
#include <vector>

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();  // removes the tree unless the test failed
  TempRoot(const TempRoot &) = delete;
  TempRoot &operator=(const TempRoot &) = delete;

  const std::string &path() const { return path_; }
  std::string operator/(const std::string &rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

void write_file(const std::string &path, const std::string &text, unsigned mode = 0644);
std::string read_text(const std::string &path);
bool exists(const std::string &path);
bool is_dir(const std::string &path);
unsigned mode_of(const std::string &path);
std::string current_user();
std::string current_group();

// A package.xml whose InstallPackage holds `body`.
std::string package_xml(const std::string &body);
// One File element.
std::string file_element(const std::string &name, const std::string &dest,
                         const std::string &extra = "");
