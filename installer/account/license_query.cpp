// The account's product list (action clientretrlicenses).
#include <cstdlib>
#include <cstring>

#include "i_license_list.h"
#include "installer/account/account_connection.h"
#include "installer/account/account_queries.h"
#include "installer/account/status_bar.h"
#include "installer/common/common_internal.h"
#include "installer_account.h"
#include "installer_common.h"
#include "installer_licenses.h"
#include "platform/c_text.h"

namespace korvane::account {

namespace {

// A missing cell stays NULL rather than becoming an empty string; a present one is unescaped and
// copied into a malloc block that the row then owns.
char *unescaped_copy(const char *cell) {
  return cell ? malloc_copy(unescape(cell)) : nullptr;
}

// All three parts are zeroed first, so a row without the cell reads as version 0.0.0.
void version_of(const char *cell, int (&v)[3]) {
  v[0] = v[1] = v[2] = 0;
  if (cell) i_parse_version(cell, &v[0], &v[1], &v[2]);
}

// Reads every named column of row r from the parsed answer. Text cells are unescaped copies.
// install_dep and osexts are parsed only when present and stay NULL otherwise. Every row starts in
// the offered state.
void read_row(AccountConnection &c, int r, i_license_list &row) {
  auto cell = [&](const char *name) { return K_GetCell(c.conn(), c.trans(), name, r); };
  row.id = i_atoi(cell("id"));
  row.group_id = i_atoi(cell("group_id"));
  row.ts = i_atol(cell("ts"));
  row.product = unescaped_copy(cell("product"));
  row.display_name = unescaped_copy(cell("display_name"));
  row.opsys = unescaped_copy(cell("opsys"));
  row.compname = unescaped_copy(cell("compname"));
  version_of(cell("max_release_version"), row.max_release);
  version_of(cell("max_beta_version"), row.max_beta);
  version_of(cell("official_release_version"), row.official_release);
  const char *deps = cell("install_dep");
  row.install_dep = deps ? i_parse_semicolonsep(deps) : nullptr;
  const char *osexts = cell("osexts");
  row.osexts = osexts ? i_parse_osexts(osexts, &row.osext_count) : nullptr;
  row.install_state = I_STATE_OFFERED;
}

}  // namespace

// The outputs are cleared before anything else, so every failure leaves NULL and 0. The steps are
// open, send, wait, check status and parse, with the bar at 5, 20, 50, 85 and 100 percent; each
// failing step has already written its message into err.
bool product_list(i_license_list **rows, int *count, const Login &login, const Server &server,
                  std::string &err) {
  *rows = nullptr;
  *count = 0;
  QueryStatusBar bar("Retrieve Licenses: Connecting to server", 5);
  AccountConnection c;
  if (!c.open(server.host, server.port, err)) return false;
  bar.show("Retrieve Licenses: Querying server for licenses", 20);
  // A NULL user or password is sent as an empty value, not left out.
  const Keys keys = {{"username", login.user ? login.user : ""},
                     {"password", login.password ? login.password : ""},
                     {"action", "clientretrlicenses"}};
  if (!c.send(keys, err)) return false;
  if (!c.wait([&] { bar.show("Retrieve Licenses: Waiting for response...", 50); }, err))
    return false;
  if (!c.check_status(err)) return false;
  bar.show("Retrieve Licenses: Parsing Response", 85);
  // An answer that does not parse as comma-delimited counts as zero rows, which is a success with
  // an empty list rather than an error.
  const int n = K_ParseCommaDelimited(c.conn(), c.trans()) ? K_NumRows(c.conn(), c.trans()) : 0;
  if (n > 0) {
    // calloc zeroes each row, so any field read_row leaves unset, such as osext_count when there
    // is no osexts cell, starts at zero.
    auto *out = static_cast<i_license_list *>(std::calloc(static_cast<size_t>(n), sizeof(i_license_list)));
    if (!out) {
      err = "Internal Error: out of memory";
      return false;
    }
    for (int r = 0; r < n; ++r) read_row(c, r, out[r]);
    *rows = out;
    *count = n;
  }
  bar.show("Retrieve Licenses: Closing connection", 100);
  return true;
}

}  // namespace korvane::account

// The C edge answers 1 or 0. NULL rows or count fail with no message. A NULL host becomes an empty
// name. On failure the collected message is copied into err.
extern "C" int i_retrieve_licenses(i_license_list **rows, int *count, const char *user,
                                   const char *password, const char *host, int port, char *err,
                                   size_t errlen) {
  if (count) *count = 0;
  if (!rows || !count) return 0;
  std::string message;
  const korvane::account::Server server{host ? host : "", port};
  if (korvane::account::product_list(rows, count, {user, password}, server, message)) return 1;
  korvane::set_error(err, errlen, message);
  return 0;
}
