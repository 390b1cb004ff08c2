// A private root with installer.xml, its working directories and an offline
// directory of products whose archives are written with the project's own
// archive writer, for the package-operation, flow and dispatcher tests.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "i_license_list.h"
#include "package_fixture.h"

using Version = std::array<int, 3>;

struct Release {
  Version version;
  bool beta = false;
  std::string archive;       // file name; default product-x.y.z.marc
  std::string conf;          // shipped app.conf; default "shipped x.y.z"
  bool bad_owner = false;    // a file whose owner does not exist: the package step fails
};

struct Product {
  int id = 0;
  std::string product;
  std::string display;
  std::string opsys = "MacOSX-ppc";
  std::vector<std::string> deps;
  std::vector<Release> releases;  // max_release/max_beta follow from these
  int group = 0;
};

// An owned row array.
struct Rows {
  i_license_list *rows = nullptr;
  int count = 0;
  Rows() = default;
  Rows(const Rows &) = delete;
  Rows &operator=(const Rows &) = delete;
  ~Rows();
  int index(const std::string &product) const;  // -1 when none
  const i_license_list &at(const std::string &product) const;
};

class OfflineSite {
 public:
  OfflineSite();
  ~OfflineSite();
  OfflineSite(const OfflineSite &) = delete;
  OfflineSite &operator=(const OfflineSite &) = delete;

  void add(const Product &product);
  std::string archive_name(const Product &p, const Release &r) const;

  // Fetches the offline list, cross-referenced with installer.xml.
  void fetch(Rows &rows) const;

  std::string install_dir(const std::string &product) const { return root / ("opt/" + product); }
  std::string tmp() const { return root / "tmp"; }
  std::string radiv() const { return root / "radiv"; }
  std::string backups() const { return root / "backup"; }
  std::string offline() const { return root / "offline"; }
  std::string xml_path() const { return root / "etc/korvane/installer.xml"; }
  std::string xml() const { return read_text(xml_path()); }
  std::vector<std::string> radiv_files() const;  // sorted names in the archive directory
  std::vector<std::string> entries(const std::string &dir) const;
  // The temporary directory's entries but the package engine's own (empty)
  // "merge" folder.
  std::vector<std::string> tmp_entries() const;

  // Writes installer.xml with these Package entries (the installer's own
  // entry is always there).
  void write_installer_xml(const std::string &packages = "", bool with_installer = true) const;

  TempRoot root;

 private:
  void write_offline_file() const;
  std::vector<Product> products_;
};

// One installed Package entry of installer.xml.
std::string package_entry(int id, const std::string &product, const Version &v,
                          const std::string &install_path, const std::string &radiv_name = "");
