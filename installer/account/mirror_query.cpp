// The mirror URLs of one archive (action clientdownload).
#include <cstdlib>

#include "i_gui.h"
#include "installer/account/account_connection.h"
#include "installer/account/account_queries.h"
#include "installer/account/wait_status.h"
#include "installer/common/common_internal.h"
#include "installer_account.h"
#include "platform/c_text.h"

namespace korvane::account {

namespace {

// Every piece between ';', empty ones included, in order.
std::vector<std::string> split_urls(std::string_view list) {
  // Every separator yields a piece, so "a;;b" gives "a", "", "b", and "a;" gives "a", "". An empty
  // list gives one empty piece, so the result is never empty.
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t semi = list.find(';', start);
    out.emplace_back(list.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
    if (semi == std::string_view::npos) return out;
    start = semi + 1;
  }
}

}  // namespace

// err is cleared first, so nullopt with an empty err means only that the answer carried no url
// parameter. WaitStatus(0) makes the network wait texts show 0 percent until it goes out of scope.
std::optional<std::vector<std::string>> mirror_urls(const Login &login, int id, int major,
                                                    int minor, int release, const Server &server,
                                                    std::string &err) {
  err.clear();
  // Inside the download's status display, at its 0 %.
  WaitStatus waiting(0);
  AccountConnection c;
  if (!c.open(server.host, server.port, err)) return std::nullopt;
  Keys keys = {{"username", login.user ? login.user : ""},
               {"password", login.password ? login.password : ""},
               {"action", "clientdownload"},
               {"id", std::to_string(id)}};
  // The version key is sent only when all three parts are non-negative; for example 2, 1, -1 sends
  // no version.
  if (major >= 0 && minor >= 0 && release >= 0)
    keys.emplace_back("version", std::to_string(major) + "." + std::to_string(minor) + "." +
                                     std::to_string(release));
  // The platform extension is empty on this system, so no osext key is sent.
  if (!c.send(keys, err)) return std::nullopt;
  // No bar of its own here: each turn only runs the idle hook.
  if (!c.wait([] { net::idle(); }, err)) return std::nullopt;
  if (!c.check_status(err)) return std::nullopt;
  const char *url = K_ResponseParam(c.conn(), c.trans(), "url");
  if (!url) return std::nullopt;
  return split_urls(url);
}

}  // namespace korvane::account

// count is zeroed before anything else and set only on success. The array holds exactly count
// strings with no terminating NULL. An empty message leaves err untouched.
extern "C" char **i_retrieve_downloadlocations(const char *user, const char *password, int id,
                                               int major, int minor, int release,
                                               const char *host, int port, int *count, char *err,
                                               size_t errlen) {
  if (count) *count = 0;
  std::string message;
  const korvane::account::Server server{host ? host : "", port};
  auto urls = korvane::account::mirror_urls({user, password}, id, major, minor, release, server,
                                            message);
  if (!urls) {
    if (!message.empty()) korvane::set_error(err, errlen, message);
    return nullptr;
  }
  auto **out = static_cast<char **>(std::calloc(urls->size(), sizeof(char *)));
  // Allocation failure answers NULL without writing err.
  if (!out) return nullptr;
  for (size_t i = 0; i < urls->size(); ++i) {
    out[i] = korvane::malloc_copy((*urls)[i]);
    if (!out[i]) {
      // Frees the i strings already copied along with the array before giving up.
      i_free_urls(out, static_cast<int>(i));
      return nullptr;
    }
  }
  if (count) *count = static_cast<int>(urls->size());
  return out;
}
