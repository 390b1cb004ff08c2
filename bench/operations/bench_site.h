// A private root for the operation benchmarks: installer.xml, its working
// directories and an offline directory, plus a silent user-interface table.
#pragma once

#include <chrono>
#include <string>

struct BenchSite {
  std::string root;
  explicit BenchSite(const std::string &name);
  ~BenchSite();
  std::string offline() const { return root + "/offline"; }
  // installer.xml with `packages` inside the Installer element.
  void write_installer_xml(const std::string &packages) const;
};

void write_text(const std::string &path, const std::string &text);
int run(const std::string &command);  // std::system, exits the bench on failure

double seconds_since(std::chrono::steady_clock::time_point start);
