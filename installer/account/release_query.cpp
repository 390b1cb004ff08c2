// The releases of one product row (action clientproductreleases).
#include <cstdlib>
#include <cstring>

#include "installer/account/account_connection.h"
#include "installer/account/account_queries.h"
#include "installer/account/status_bar.h"
#include "installer/common/common_internal.h"
#include "installer_account.h"
#include "installer_common.h"
#include "installer_licenses.h"

namespace korvane::account {

// The same steps as the product list, plus the row id. Unlike that list, zero rows or an
// unparseable answer is a failure with "No versions available returned from server". The bar is
// still taken to 100 before that return.
std::optional<std::vector<i_release>> product_releases(const Login &login, int id,
                                                       const Server &server, std::string &err) {
  QueryStatusBar bar("Retrieve Releases: Connecting to server", 5);
  AccountConnection c;
  if (!c.open(server.host, server.port, err)) return std::nullopt;
  bar.show("Retrieve Releases: Querying server for product versions", 20);
  const Keys keys = {{"username", login.user ? login.user : ""},
                     {"password", login.password ? login.password : ""},
                     {"action", "clientproductreleases"},
                     {"id", std::to_string(id)}};
  if (!c.send(keys, err)) return std::nullopt;
  if (!c.wait([&] { bar.show("Retrieve Releases: Waiting for response...", 50); }, err))
    return std::nullopt;
  if (!c.check_status(err)) return std::nullopt;
  bar.show("Retrieve Releases: Parsing Response", 85);
  const int n = K_ParseCommaDelimited(c.conn(), c.trans()) ? K_NumRows(c.conn(), c.trans()) : 0;
  if (n < 1) {
    err = "No versions available returned from server";
    bar.show("Retrieve Releases: Closing connection", 100);
    return std::nullopt;
  }
  // The elements are value-initialized, so a row without a version cell keeps those initial parts.
  std::vector<i_release> out(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    i_release &rel = out[static_cast<size_t>(r)];
    if (const char *v = K_GetCell(c.conn(), c.trans(), "version", r))
      i_parse_version(v, &rel.major, &rel.minor, &rel.release);
    rel.is_beta = i_atoi(K_GetCell(c.conn(), c.trans(), "is_beta", r));
  }
  bar.show("Retrieve Releases: Closing connection", 100);
  return out;
}

}  // namespace korvane::account

// On success the releases are copied into one malloc block for the caller to free, and count gets
// their number. product_releases never succeeds with zero rows, so the block is never empty. Every
// failure, out of memory included, writes err.
extern "C" i_release *i_retrieve_productreleases(const char *user, const char *password, int id,
                                                 int *count, const char *host, int port,
                                                 char *err, size_t errlen) {
  if (count) *count = 0;
  std::string message;
  const korvane::account::Server server{host ? host : "", port};
  auto releases = korvane::account::product_releases({user, password}, id, server, message);
  if (!releases) {
    korvane::set_error(err, errlen, message);
    return nullptr;
  }
  const size_t bytes = releases->size() * sizeof(i_release);
  auto *out = static_cast<i_release *>(std::malloc(bytes));
  if (!out) {
    korvane::set_error(err, errlen, "Internal Error: out of memory");
    return nullptr;
  }
  std::memcpy(out, releases->data(), bytes);
  if (count) *count = static_cast<int>(releases->size());
  return out;
}
