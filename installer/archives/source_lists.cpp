// The product list, the installed-only list and the releases, from the
// account server or the offline directory.
#include <cstdlib>
#include <cstring>
#include <string>

#include "i_globals.h"
#include "i_installer_db.h"
#include "installer/account/account_queries.h"
#include "installer/archives/offline_source.h"
#include "installer/common/common_internal.h"
#include "platform/c_boundary.h"
#include "installer/db/installer_xml.h"
#include "installer_archives.h"
#include "installer_common.h"
#include "installer_licenses.h"

namespace korvane::archives {

namespace {

// Frees whatever rows a failed reader left, zeroes the count and yields nullptr, so callers see an
// empty list on every failure.
i_license_list *fail_rows(i_license_list *rows, int *count) {
  i_retrieve_licenses_free(rows, *count);
  *count = 0;
  return nullptr;
}

// True when any of the three version parts is set; an all-zero max_beta gives the offline row no
// beta entry.
bool any_nonzero(const int (&v)[3]) { return v[0] != 0 || v[1] != 0 || v[2] != 0; }

// The three version numbers in order, plus the beta flag.
i_release release_of(const int (&v)[3], int is_beta) { return {v[0], v[1], v[2], is_beta}; }

}  // namespace

// Rows come from the account server when online, else from the offline directory's product file,
// which must exist; either way they are then cross-referenced with installer.xml, and a failure
// there frees the rows already read.
i_license_list *licenses(int online, const char *user, const char *password,
                         const char *offline_dir, int *count, char *err, size_t errlen) {
  *count = 0;
  const std::string xml = db::installer_xml_path();
  i_license_list *rows = nullptr;
  if (online) {
    std::string message;
    if (!account::product_list(&rows, count, {user, password}, account::account_server(), message)) {
      set_error(err, errlen, message);
      return nullptr;
    }
  } else {
    const std::string list = offline_list_path(offline_dir);
    if (!i_file_exist(list.c_str())) {
      set_error(err, errlen, list + " does not exist");
      return nullptr;
    }
    if (!i_retrieve_licenses_xmlfile(&rows, count, list.c_str(), err, errlen))
      return fail_rows(rows, count);
  }
  if (!i_crossreference_installed_byfile(&rows, count, xml.c_str(), err, errlen))
    return fail_rows(rows, count);
  return rows;
}

}  // namespace korvane::archives

extern "C" i_license_list *i_combined_getlicenses(int online, const char *user,
                                                  const char *password, const char *offline_dir,
                                                  int *count, char *err, size_t errlen) {
  int ignored = 0;
  // A null count is redirected to a local, so licenses may always write through it.
  return korvane::at_c_boundary(err, errlen, nullptr, [&] {
    return korvane::archives::licenses(online, user, password, offline_dir, count ? count : &ignored,
                                       err, errlen);
  });
}

extern "C" i_license_list *i_combined_getinstalledlicenses(int *count, char *err, size_t errlen) {
  int ignored = 0;
  // Same null-count handling; the installed rows are read from installer.xml alone, with no server
  // or offline directory.
  if (!count) count = &ignored;
  *count = 0;
  i_license_list *rows = nullptr;
  const std::string xml = korvane::db::installer_xml_path();
  if (i_retr_installed_licenses_byfile(&rows, count, xml.c_str(), err, errlen)) return rows;
  return korvane::archives::fail_rows(rows, count);
}

extern "C" i_release *i_combined_getreleases(int online, const char *user, const char *password,
                                             i_license_list *rows, int /*count*/, int index,
                                             int *n, char *err, size_t errlen) {
  int ignored = 0;
  if (!n) n = &ignored;
  *n = 0;
  // A null row list or a negative index fails at once, with *n left at 0.
  if (!rows || index < 0) {
    korvane::set_error(err, errlen, "invalid product row");
    return nullptr;
  }
  const i_license_list &row = rows[index];
  return korvane::at_c_boundary(err, errlen, nullptr, [&]() -> i_release * {
    std::vector<i_release> out;
    if (online) {
      std::string message;
      auto got = korvane::account::product_releases({user, password}, row.id,
                                                    korvane::account::account_server(), message);
      if (!got) {
        korvane::set_error(err, errlen, message);
        return nullptr;
      }
      out = std::move(*got);
    } else {
      // Offline, the releases are the row's own maxima: the beta first when one is set, then the
      // release, so the list holds one or two entries.
      if (korvane::archives::any_nonzero(row.max_beta))
        out.push_back(korvane::archives::release_of(row.max_beta, 1));
      out.push_back(korvane::archives::release_of(row.max_release, 0));
    }
    // At least one element, so that an empty list is not taken for a failure.
    auto *block = static_cast<i_release *>(std::malloc((out.size() + 1) * sizeof(i_release)));
    if (!block) {
      korvane::set_error(err, errlen, "out of memory");
      return nullptr;
    }
    // Copies only the real entries; with none, the spare slot keeps malloc's size nonzero and is
    // left unfilled.
    std::memcpy(block, out.data(), out.size() * sizeof(i_release));
    *n = static_cast<int>(out.size());
    // The block comes from malloc, so it is released with free.
    return block;
  });
}
