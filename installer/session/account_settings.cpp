// Stored credentials and proxy settings read into the globals.
#include <cstdlib>

#include "i_globals.h"
#include "i_installer_db.h"
#include "installer/session/session_steps.h"
#include "installer_common.h"

namespace korvane::session {
namespace {

bool missing(const char *text, bool empty_is_missing) {
  return !text || (empty_is_missing && !*text);
}

// Replaces a word with a copy when a value was read; NULL keeps the word.
void replace_word(char *&word, char *value) {
  if (!value) return;
  std::free(word);
  word = value;
}

}  // namespace

bool load_saved_credentials(bool empty_is_missing) {
  i_globals_t *g = i_global();
  if (g->source != I_SOURCE_INTERNET || !g->use_saved_credentials) return true;
  if (!missing(g->username, empty_is_missing) && !missing(g->password, empty_is_missing))
    return true;
  std::free(g->username);
  std::free(g->password);
  g->username = nullptr;
  g->password = nullptr;
  char err[255] = "";
  if (i_installer_retrcredentials(&g->username, &g->password, err, sizeof err)) return true;
  i_debuglog("%s(): unable to retr credentials: %s\r\n", kGuiSource, err);
  return false;
}

void load_proxy_settings() {
  i_globals_t *g = i_global();
  if (g->source != I_SOURCE_INTERNET) return;
  int type = 0;
  uint16_t port = 1080;
  char *host = nullptr, *user = nullptr, *password = nullptr, *localnets = nullptr;
  char err[255] = "";
  if (!i_installer_retrproxy(&type, &host, &port, &user, &password, &localnets, err,
                             sizeof err)) {
    i_debuglog("%s(): unable to retr proxy settings: %s\r\n", kGuiSource, err);
    return;
  }
  g->proxy_type = type;
  g->proxy_port = port;
  // The read values become the words themselves; nothing is left to free.
  replace_word(g->proxy_host, host);
  replace_word(g->proxy_username, user);
  replace_word(g->proxy_password, password);
  replace_word(g->proxy_localnets, localnets);
}

}  // namespace korvane::session
