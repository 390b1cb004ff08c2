// Getting an archive and its sum file: the pair an earlier installation kept,
// the mirrors the account server names, or the offline directory; verified
// before its path is handed on.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "i_globals.h"
#include "i_gui.h"
#include "i_installer_db.h"
#include "installer/account/account_queries.h"
#include "installer/archives/archive_names.h"
#include "installer/archives/download_progress.h"
#include "installer/archives/md5_sums.h"
#include "installer/archives/offline_source.h"
#include "installer/common/common_internal.h"
#include "installer_archives.h"
#include "installer_common.h"
#include "installer_licenses.h"
#include "platform/c_text.h"
#include "support/download/url_parts.h"
#include "zuvuv.h"

namespace korvane::archives {

namespace {

// The name the download client itself stores a URL's file under; empty for
// a URL without a '/'.
using download::url_file_name;

constexpr const char *kCombined = "../common/c/installer/i_installer_combined";

struct ProxyFree {
  void operator()(zuvuv_proxy_config *h) const { zuvuv_proxy_free(h); }
};
using ProxyHandle = std::unique_ptr<zuvuv_proxy_config, ProxyFree>;

struct Request {
  int online;
  const char *user;
  const char *password;
  const char *offline_dir;
  const i_license_list &row;
  int major, minor, release;
};

struct Pair {
  std::string name, archive, sum;
};

Pair pair_in(const std::string &dir, const std::string &name) {
  const std::string archive = dir + "/" + name;
  return {name, archive, archive + ".md5"};
}

bool both_exist(const Pair &p) {
  return i_file_exist(p.archive.c_str()) && i_file_exist(p.sum.c_str());
}

void delete_pair(const Pair &p) {
  i_delete_file(p.archive.c_str());
  i_delete_file(p.sum.c_str());
}

// The stored proxy settings as a download-client handle; none: direct.
ProxyHandle proxy_from_settings() {
  const i_globals_t *g = i_global();
  if (g->proxy_type == I_PROXY_NONE) return nullptr;
  ProxyHandle h(zuvuv_proxy_new());
  if (!h) return nullptr;
  zuvuv_proxy_host(h.get(), g->proxy_host, g->proxy_port, g->proxy_type == I_PROXY_SOCKS5 ? 2 : 1);
  zuvuv_proxy_user(h.get(), g->proxy_username, g->proxy_password);
  zuvuv_proxy_noproxy(h.get(), g->proxy_localnets, nullptr, 0);
  return h;
}

bool fetch(zuvuv_proxy_config *proxy, const std::vector<std::string> &urls, const std::string &dir,
           const std::string &agent, char *err, size_t errlen) {
  std::vector<char *> list;
  for (const auto &u : urls) list.push_back(const_cast<char *>(u.c_str()));
  reset_download_clock();
  if (err && errlen) std::memset(err, 0, errlen);
  return zuvuv_get(proxy, list.data(), static_cast<int>(list.size()), dir.c_str(), agent.c_str(),
                   download_progress_callback, err, errlen) == 1;
}

// The download client stores each mirror's file under the last component of
// that mirror's URL. Only mirrors that carry the first URL's name are tried,
// so no mirror can place a file of another name in the archive directory.
std::vector<std::string> mirrors_named(const std::vector<std::string> &urls, const std::string &name) {
  std::vector<std::string> out;
  for (const auto &u : urls) {
    if (url_file_name(u) == name)
      out.push_back(u);
    else
      i_debuglog("%s(): skipping mirror %s: file name differs from %s\r\n", kCombined, u.c_str(),
                 name.c_str());
  }
  return out;
}

class ArchiveFetch {
 public:
  ArchiveFetch(const Request &req, char *err, size_t errlen) : req_(req), err_(err), errlen_(errlen) {}

  std::optional<std::string> run();

 private:
  bool fail(const std::string &message) {
    set_error(err_, errlen_, message);
    return false;
  }
  bool archive_directory();
  bool kept_pair();
  bool name_from_source();
  bool download();
  bool copy_offline();

  const Request &req_;
  char *err_;
  size_t errlen_;
  std::string dir_;
  std::optional<Pair> pair_;
  std::optional<std::vector<std::string>> urls_;
};

bool ArchiveFetch::archive_directory() {
  MallocText dir(i_marchpath(nullptr, 0));
  if (!dir || (!i_directory_exist(dir.get()) && !i_mkdir(dir.get())))
    return fail("radiv path issue");
  dir_ = dir.get();
  return true;
}

bool ArchiveFetch::kept_pair() {
  const i_license_list &row = req_.row;
  const bool same_version = row.installed_version[0] == req_.major &&
                            row.installed_version[1] == req_.minor &&
                            row.installed_version[2] == req_.release;
  if (!same_version || !row.radiv_name || !*row.radiv_name) return true;
  if (!is_plain_file_name(row.radiv_name)) return fail("invalid filename for archive");
  Pair p = pair_in(dir_, row.radiv_name);
  if (both_exist(p)) {
    pair_ = std::move(p);
    return true;
  }
  i_debuglog("%s(): kept archive %s or its sum file is missing\r\n", kCombined, p.archive.c_str());
  return true;
}

bool ArchiveFetch::name_from_source() {
  std::string name;
  const i_license_list &row = req_.row;
  if (req_.online) {
    std::string message;
    urls_ = account::mirror_urls({req_.user, req_.password}, row.id, req_.major, req_.minor,
                                 req_.release, account::account_server(), message);
    if (!urls_) return fail(message.empty() ? "no download locations returned from server" : message);
    name = url_file_name(urls_->front());
  } else {
    const std::string list = offline_list_path(req_.offline_dir);
    MallocText file(i_retrieve_downloadfile_xmlfile(list.c_str(), row.id, req_.major, req_.minor,
                                                    req_.release, err_, errlen_));
    if (!file) return false;
    name = file.get();
  }
  if (!is_plain_file_name(name)) return fail("invalid filename for archive");
  pair_ = pair_in(dir_, name);
  return true;
}

bool ArchiveFetch::download() {
  if (!urls_) return fail("invalid march file for this process, try removing " + pair_->name);
  const std::vector<std::string> mirrors = mirrors_named(*urls_, pair_->name);
  ProxyHandle proxy = proxy_from_settings();
  const std::string agent = user_agent(req_.row.id, req_.user, req_.row.compname);
  if (!fetch(proxy.get(), mirrors, dir_, agent, err_, errlen_)) {
    i_debuglog("%s(): first url that failed: %s: %s\r\n", kCombined, urls_->front().c_str(),
               err_ ? err_ : "");
    return false;
  }
  std::vector<std::string> sums;
  for (const auto &m : mirrors) sums.push_back(m + ".md5");
  return fetch(proxy.get(), sums, dir_, agent, err_, errlen_);
}

bool ArchiveFetch::copy_offline() {
  const std::string base = std::string(req_.offline_dir ? req_.offline_dir : "") + "/" + pair_->name;
  if (!i_copy_file(base.c_str(), pair_->archive.c_str())) return fail("unable to copy " + base);
  const std::string sum = base + ".md5";
  if (!i_copy_file(sum.c_str(), pair_->sum.c_str())) return fail("unable to copy " + sum);
  return true;
}

std::optional<std::string> ArchiveFetch::run() {
  i_update_statusbar("Download: retrieving mirror urls", 0);
  if (!archive_directory()) return std::nullopt;
  if (!kept_pair()) return std::nullopt;
  if (!pair_ && !name_from_source()) return std::nullopt;
  i_update_statusbar("Download: retrieving file", 5);
  if (both_exist(*pair_) && !validate_md5(pair_->archive.c_str(), pair_->sum.c_str())) {
    i_debuglog("%s(): md5 sum mismatch of %s\r\n", kCombined, pair_->archive.c_str());
    delete_pair(*pair_);
  }
  if (!both_exist(*pair_) && !(req_.online ? download() : copy_offline())) return std::nullopt;
  i_update_statusbar("Download: complete", 100);
  if (validate_md5(pair_->archive.c_str(), pair_->sum.c_str())) return fix_path(pair_->archive);
  fail("md5 sum for " + pair_->archive + " does not match");
  delete_pair(*pair_);
  return std::nullopt;
}

}  // namespace

}  // namespace korvane::archives

extern "C" int i_combined_download_radiv(int online, const char *user, const char *password,
                                         const char *offline_dir, i_license_list *rows, int index,
                                         int major, int minor, int release, char **archive_path,
                                         char *err, size_t errlen) {
  if (archive_path) *archive_path = nullptr;
  if (!rows || index < 0 || !archive_path) {
    korvane::set_error(err, errlen, "invalid product row");
    return 0;
  }
  try {
    const korvane::archives::Request req{online, user, password, offline_dir, rows[index],
                                         major, minor, release};
    auto path = korvane::archives::ArchiveFetch(req, err, errlen).run();
    if (!path) return 0;
    *archive_path = korvane::malloc_copy(*path);
    return *archive_path ? 1 : 0;
  } catch (...) {
    korvane::set_error(err, errlen, "out of memory");
    return 0;
  }
}
