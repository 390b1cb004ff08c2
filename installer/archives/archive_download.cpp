// Getting an archive and its sum file: the pair an earlier installation kept,
// the mirrors the account server names, or the offline directory; verified
// before its path is handed on.
#include <sys/stat.h>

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
#include "installer/archives/private_folder.h"
#include "installer/common/common_internal.h"
#include "installer/db/xml_text.h"
#include "platform/c_boundary.h"
#include "installer_archives.h"
#include "installer_common.h"
#include "installer_licenses.h"
#include "platform/c_text.h"
#include "support/download/download.h"
#include "support/download/free_space.h"
#include "support/download/url_parts.h"
#include "support/net/proxy_settings.h"
#include "zuvuv.h"

namespace korvane::archives {

namespace {

// The text after the last '/' of a URL; empty for a URL without one.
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

// Bytes kept from an earlier download of the pair, which the next one resumes.
bool holds_partial(const Pair &p) {
  struct stat st {};
  return (::stat(p.archive.c_str(), &st) == 0 && st.st_size > 0) || (::stat(p.sum.c_str(), &st) == 0 && st.st_size > 0);
}

// The bytes a copy of `from` over `to` adds to `to`'s disk: the size of
// `from` less what `to` holds now, which the copy replaces; none when both
// are one file or `from` cannot be looked at (the copy then says why).
long long bytes_added(const std::string &from, const std::string &to) {
  struct stat in {}, out {};
  if (::stat(from.c_str(), &in) != 0 || !S_ISREG(in.st_mode)) return 0;
  if (::stat(to.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) return in.st_size;
  if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) return 0;
  return in.st_size - out.st_size;
}

void delete_pair(const Pair &p) {
  i_delete_file(p.archive.c_str());
  i_delete_file(p.sum.c_str());
}

// The stored proxy settings as a download-client handle; none: direct. A
// proxy without host or port cannot be set, so the download goes direct, as
// the account queries do with the same settings.
ProxyHandle proxy_from_settings() {
  bool ok = false;
  ProxyHandle h(download::make_proxy(net::ProxySettings::from_globals(*i_global()), ok));
  if (!ok) i_debuglog("%s(): proxy settings not usable, downloading directly\r\n", kCombined);
  return h;
}

// Every mirror in order, each stored and resumed under `name` in `dir`,
// whatever the last component of its own URL.
bool fetch(zuvuv_proxy_config *proxy, const std::vector<std::string> &urls, const std::string &dir,
           const std::string &name, const std::string &agent, char *err, size_t errlen) {
  std::vector<char *> list;
  for (const auto &u : urls) list.push_back(const_cast<char *>(u.c_str()));
  reset_download_clock();
  if (err && errlen) std::memset(err, 0, errlen);
  return download::get(proxy, list.data(), static_cast<int>(list.size()), dir.c_str(), name.c_str(),
                       agent.c_str(), download_progress_callback, err, errlen) == 1;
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
  if (!dir || !make_private_folder(dir.get())) return fail("radiv path issue");
  dir_ = dir.get();
  return true;
}

bool ArchiveFetch::kept_pair() {
  const i_license_list &row = req_.row;
  const bool same_version = row.installed_version[0] == req_.major &&
                            row.installed_version[1] == req_.minor &&
                            row.installed_version[2] == req_.release;
  if (!same_version || !row.radiv_name || !*row.radiv_name) return true;
  if (!is_plain_file_name(row.radiv_name, PlainNameUse::kFileAndUrl)) return fail("invalid filename for archive");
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
  if (!is_plain_file_name(name, PlainNameUse::kFileAndUrl)) return fail("invalid filename for archive");
  // The name is recorded in installer.xml once the files are installed: one
  // it cannot hold would leave them installed without a record.
  if (!db::xml10_text(name))
    return fail("archive name '" + db::xml10_shown(name) + "' holds a character XML 1.0 does not allow");
  pair_ = pair_in(dir_, name);
  return true;
}

bool ArchiveFetch::download() {
  if (!urls_) return fail("invalid march file for this process, try removing " + pair_->name);
  ProxyHandle proxy = proxy_from_settings();
  const std::string agent = user_agent(req_.row.id, req_.user, req_.row.compname);
  if (!fetch(proxy.get(), *urls_, dir_, pair_->name, agent, err_, errlen_)) {
    i_debuglog("%s(): first url that failed: %s: %s\r\n", kCombined, urls_->front().c_str(),
               err_ ? err_ : "");
    return false;
  }
  std::vector<std::string> sums;
  for (const auto &u : *urls_) sums.push_back(u + ".md5");
  return fetch(proxy.get(), sums, dir_, pair_->name + ".md5", agent, err_, errlen_);
}

// A copy that fails (a full disk, a file that is no regular file) leaves no
// partial file behind, and its message names both ends and the cause. The
// archive must fit in the room an ordinary user has on the archive
// directory's disk, as a download must: run as root, the copy would
// otherwise take the blocks the file system keeps for root. Of the sum file
// only what the check reads is copied.
bool ArchiveFetch::copy_offline() {
  const auto failed = [&](const std::string &from, const std::string &to, const std::string &reason) {
    return fail("unable to copy " + from + " to " + to + ": " + reason);
  };
  const std::string base = std::string(req_.offline_dir ? req_.offline_dir : "") + "/" + pair_->name;
  if (const auto no_room = download::no_room_for(dir_, bytes_added(base, pair_->archive)))
    return failed(base, pair_->archive, *no_room);
  std::string reason;
  if (!copy_file(base.c_str(), pair_->archive.c_str(), reason)) {
    i_delete_file(pair_->archive.c_str());
    return failed(base, pair_->archive, reason);
  }
  const std::string sum = base + ".md5";
  if (!copy_sum_file(sum, pair_->sum, reason)) return failed(sum, pair_->sum, reason);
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
  if (!both_exist(*pair_)) {
    const bool resumed = req_.online && holds_partial(*pair_);
    if (!(req_.online ? download() : copy_offline())) return std::nullopt;
    // Kept bytes that another mirror wrote may not be a prefix of this
    // archive: a resumed pair that fails its check is fetched whole, once.
    if (resumed && !validate_md5(pair_->archive.c_str(), pair_->sum.c_str())) {
      i_debuglog("%s(): resumed %s does not match its sum, fetching it whole\r\n", kCombined, pair_->archive.c_str());
      delete_pair(*pair_);
      if (!download()) return std::nullopt;
    }
  }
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
  return korvane::at_c_boundary(err, errlen, 0, [&]() -> int {
    const korvane::archives::Request req{online, user, password, offline_dir, rows[index],
                                         major, minor, release};
    auto path = korvane::archives::ArchiveFetch(req, err, errlen).run();
    if (!path) return 0;
    *archive_path = korvane::malloc_copy(*path);
    if (*archive_path) return 1;
    korvane::set_error(err, errlen, "out of memory");
    return 0;
  });
}
