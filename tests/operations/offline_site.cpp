/*
 * Builds a private installer environment for the operation tests. The constructor creates the
 * working directories under root, points TEMP there, writes installer.xml, resets the global
 * settings and switches them to offline mode with an empty offline list. add() stages each
 * release's files with a package.xml, packs them with the archive writer, writes an md5 file
 * beside each archive, then rewrites offline_licenses.xml from every product added so far. fetch()
 * reads that list back through the combined license call into a Rows, which frees it when
 * destroyed. The destructor resets the globals again and removes TEMP.
 */
#include "offline_site.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "i_globals.h"
#include "installer_archives.h"
#include "installer_licenses.h"
#include "radiv.h"

namespace fs = std::filesystem;

namespace {

// Formats a version as "x.y.z", e.g. {1,1,0} gives "1.1.0"; it is used in archive names, stage
// folders and file version attributes.
std::string text(const Version &v) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]);
}

// std::array compares element by element, so {1,10,0} is higher than {1,9,5}.
bool higher(const Version &a, const Version &b) { return a > b; }

// Each owned string is freed and nulled before the whole struct is value-initialised; the reset
// alone would drop these pointers without freeing them.
void reset_globals() {
  i_globals_t *g = i_global();
  for (char **word : {&g->product, &g->username, &g->password, &g->offline_dir,
                      &g->offline_prefix, &g->install_path, &g->proxy_host, &g->proxy_username,
                      &g->proxy_password, &g->proxy_localnets}) {
    std::free(*word);
    *word = nullptr;
  }
  *g = i_globals_t{};
}

}  // namespace

// Frees only when fetch filled the array, passing the count it reported.
Rows::~Rows() {
  if (rows) i_retrieve_licenses_free(rows, count);
}

// Finds the first row whose product equals the name exactly, case included, and skips rows with a
// null product.
int Rows::index(const std::string &product) const {
  for (int i = 0; i < count; ++i)
    if (rows[i].product && product == rows[i].product) return i;
  return -1;
}

const i_license_list &Rows::at(const std::string &product) const {
  int i = index(product);
  // Throws instead of returning -1, so a test that expects a row fails at once.
  if (i < 0) throw std::runtime_error("no row " + product);
  return rows[i];
}

std::string package_entry(int id, const std::string &product, const Version &v,
                          const std::string &install_path, const std::string &radiv_name) {
  // With the default empty radiv_name the RadivName element is written empty.
  return "<Package><license_id>" + std::to_string(id) + "</license_id><product>" + product +
         "</product><compname>box</compname><VersionMajor>" + std::to_string(v[0]) +
         "</VersionMajor><VersionMinor>" + std::to_string(v[1]) + "</VersionMinor><VersionRelease>" +
         std::to_string(v[2]) + "</VersionRelease><InstallPath>" + install_path +
         "</InstallPath><RadivName>" + radiv_name + "</RadivName></Package>";
}

OfflineSite::OfflineSite() {
  // create_directories applies the umask, so the four directories that operations check are set to
  // 0755 explicitly. etc/korvane and stage keep whatever the umask gives.
  for (const char *dir : {"etc/korvane", "tmp", "radiv", "backup", "offline", "stage"})
    fs::create_directories(root / dir);
  for (const char *dir : {"tmp", "radiv", "backup", "offline"}) chmod((root / dir).c_str(), 0755);
  // Points TEMP at the private root.
  setenv("TEMP", root.path().c_str(), 1);
  write_installer_xml();
  // Clears any settings a previous test left before this site's offline settings are written.
  reset_globals();
  i_globals_t *g = i_global();
  g->source = I_SOURCE_OFFLINE;
  g->offline_dir = strdup(offline().c_str());
  g->accept_paths = 1;
  g->accept_eulas = 1;
  g->skip_readme = 1;
  // Writes an empty LicenseList, so fetch works before any product is added.
  write_offline_file();
}

OfflineSite::~OfflineSite() {
  reset_globals();
  unsetenv("TEMP");
}

void OfflineSite::write_installer_xml(const std::string &packages, bool with_installer) const {
  // The installer's own entry has id -1 and version 1.0.20, the same as the ver_ fields. The file
  // is written with mode 0600.
  write_file(xml_path(),
             "<Installer><OSType>MacOSX</OSType><Arch>ppc</Arch><Ext></Ext>"
             "<ver_major>1</ver_major><ver_minor>0</ver_minor><ver_release>20</ver_release>"
             "<TmpPath>" + tmp() + "</TmpPath><RadivPath>" + radiv() + "</RadivPath>"
             "<InstallPath>" + (root / "opt") + "</InstallPath><ArchivePath>" + backups() +
             "</ArchivePath>" +
                 (with_installer ? package_entry(-1, "Installer", {1, 0, 20}, root / "opt/installer") : "") +
             packages + "</Installer>",
             0600);
}

std::string OfflineSite::archive_name(const Product &p, const Release &r) const {
  // A release's own archive name wins; otherwise it is product-version.marc, e.g. "gw-1.0.0.marc".
  return r.archive.empty() ? p.product + "-" + text(r.version) + ".marc" : r.archive;
}

void OfflineSite::add(const Product &p) {
  for (const Release &r : p.releases) {
    // Each release is staged in stage/<product>-<version>/pkg, e.g. stage/gw-1.1.0/pkg.
    const std::string stage = root / ("stage/" + p.product + "-" + text(r.version));
    const std::string pkg = stage + "/pkg";
    write_file(pkg + "/bin/tool", "tool " + text(r.version), 0755);
    write_file(pkg + "/app.conf", r.conf.empty() ? "shipped " + text(r.version) + "\n" : r.conf);
    write_file(pkg + "/package.xml",
               package_xml("<product>" + p.product + "</product><ver_major>" +
                           std::to_string(r.version[0]) + "</ver_major><ver_minor>" +
                           std::to_string(r.version[1]) + "</ver_minor><ver_release>" +
                           std::to_string(r.version[2]) + "</ver_release><DefaultInstallPath>" +
                           install_dir(p.product) + "</DefaultInstallPath><Files><DefaultOwner>" +
                           current_user() + "</DefaultOwner><DefaultFilePerms>644</DefaultFilePerms>" +
                           file_element("bin", "$install_path$", "<Type>Dir</Type>") +
                           file_element("etc", "$install_path$", "<Type>Dir</Type>") +
                           file_element("bin/tool", "$install_path$/bin",
                                        r.bad_owner ? "<chown>nosuchuser_kv</chown>" : "") +
                           file_element("app.conf", "$install_path$/etc", "<Type>Conf</Type>") +
                           "</Files>"));
    const std::string archive = offline() + "/" + archive_name(p, r);
    const std::string cwd = fs::current_path();
    // The archive is built from the relative name "pkg", so the working directory must be the
    // stage folder during the call. It is restored before any throw, so a failure does not leave
    // the process inside the stage.
    fs::current_path(stage);
    char err[256] = "";
    char pkg_name[] = "pkg";
    char *list[] = {pkg_name, nullptr};
    const int made = radiv_create_archive(archive.c_str(), 1, list, 0, nullptr, err, sizeof err);
    fs::current_path(cwd);
    if (!made) throw std::runtime_error(std::string("archive: ") + err);
    // The sum goes beside the archive as <archive>.md5; the operations test expects these pairs in
    // the archive directory.
    if (!i_create_md5sum(archive.c_str(), (archive + ".md5").c_str()))
      throw std::runtime_error("md5 of " + archive);
  }
  // A product added again replaces the earlier one (a newer offline disk).
  products_.erase(std::remove_if(products_.begin(), products_.end(),
                                 [&](const Product &q) { return q.id == p.id; }),
                  products_.end());
  products_.push_back(p);
  // The whole list file is rewritten after each add, so it always reflects products_.
  write_offline_file();
}

void OfflineSite::write_offline_file() const {
  std::string body;
  for (const Product &p : products_) {
    // For releases 1.0.0, 1.1.0 and beta 2.0.0, max_release is 1.1.0 and max_beta is 2.0.0. With
    // no beta, max_beta stays 0.0.0 and its element is left out.
    Version max_release{0, 0, 0}, max_beta{0, 0, 0};
    std::string files;
    for (const Release &r : p.releases) {
      // The reference picks which maximum this release may raise.
      Version &slot = r.beta ? max_beta : max_release;
      if (higher(r.version, slot)) slot = r.version;
      files += "<file version=\"" + text(r.version) + "\">" + archive_name(p, r) + "</file>";
    }
    std::string deps;
    // Dependencies are joined with ';', e.g. {"base","x"} gives "base;x".
    for (const auto &d : p.deps) deps += (deps.empty() ? "" : ";") + d;
    body += "<License><id>" + std::to_string(p.id) + "</id><group_id>" + std::to_string(p.group) +
            "</group_id><product>" + p.product + "</product>" +
            (p.display.empty() ? "" : "<display_name>" + p.display + "</display_name>") +
            "<compname>box</compname><opsys>" + p.opsys + "</opsys><max_release_version>" +
            text(max_release) + "</max_release_version>" +
            (max_beta == Version{0, 0, 0} ? "" : "<max_beta_version>" + text(max_beta) + "</max_beta_version>") +
            (deps.empty() ? "" : "<install_dep>" + deps + "</install_dep>") + "<files>" + files +
            "</files></License>";
  }
  write_file(offline() + "/offline_licenses.xml", "<LicenseList>" + body + "</LicenseList>");
}

void OfflineSite::fetch(Rows &rows) const {
  char err[256] = "";
  // The call fills rows.count and writes its reason into err; a null result throws with that
  // reason.
  rows.rows = i_combined_getlicenses(0, nullptr, nullptr, offline().c_str(), &rows.count, err,
                                     sizeof err);
  if (!rows.rows) throw std::runtime_error(std::string("list: ") + err);
}

std::vector<std::string> OfflineSite::entries(const std::string &dir) const {
  std::vector<std::string> out;
  // The error_code overload makes a missing directory give an empty list instead of throwing.
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename());
  // Sorted, so the results compare directly with literal name lists.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> OfflineSite::radiv_files() const { return entries(radiv()); }

std::vector<std::string> OfflineSite::tmp_entries() const {
  std::vector<std::string> out = entries(tmp());
  // Drops only the entry named "merge"; every other leftover still shows.
  out.erase(std::remove(out.begin(), out.end(), "merge"), out.end());
  return out;
}
