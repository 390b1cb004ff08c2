// The proxy settings stored in installer.xml.
#include <strings.h>

#include <cstring>
#include <string>

#include "i_globals.h"
#include "i_installer_db.h"
#include "installer/db/installer_xml.h"
#include "installer_common.h"

using namespace korvane::db;

namespace {

const char *type_text(int type) {
  // Any other type, including unknown values, is stored as NONE.
  if (type == I_PROXY_HTTP) return "HTTP";
  if (type == I_PROXY_SOCKS5) return "SOCKS5";
  return "NONE";
}

char *copy_or_null(const std::optional<std::string> &text) {
  // A missing or empty element gives null; any other value is returned as a malloc'd copy that the
  // caller frees.
  return text ? strdup(text->c_str()) : nullptr;
}

}  // namespace

extern "C" int i_installer_updateproxy(int type, const char *host, int port, const char *user,
                                       const char *password, const char *localnets, char *err,
                                       size_t errlen) {
  return edit_installer_xml(err, errlen, [&](MXML_NODE *base, Failure &failure) {
    MXML_NODE *installer = installer_element(base, failure);
    if (!installer) return false;
    // Every field is rewritten on each call. A null host, user, password or localnets stores an
    // empty text, which retrproxy then reads back as null.
    set_text(installer, "proxy_type", type_text(type));
    set_text(installer, "proxy_host", host);
    set_text(installer, "proxy_port", std::to_string(port).c_str());
    set_text(installer, "proxy_username", user);
    set_text(installer, "proxy_password", password);
    set_text(installer, "proxy_localnets", localnets);
    return true;
  });
}

extern "C" int i_installer_retrproxy(int *type, char **host, uint16_t *port, char **user,
                                     char **password, char **localnets, char *err,
                                     size_t errlen) {
  // On the error returns below, none of the output pointers is written.
  std::string message;
  auto doc = load_installer_xml(message);
  if (!doc) {
    put_error(err, errlen, message);
    return 0;
  }
  MXML_NODE *base = doc->base();
  const auto stored_type = text_of(base, "Installer:proxy_type");
  // Only the type element decides whether settings exist; the other elements may be missing.
  if (!stored_type) {
    put_error(err, errlen, "no proxy settings exist");
    return 0;
  }
  int kind = I_PROXY_NONE;
  // Matching ignores case and also accepts WEB as HTTP. Any other text, including NONE, reads as
  // I_PROXY_NONE.
  if (strcasecmp(stored_type->c_str(), "WEB") == 0 || strcasecmp(stored_type->c_str(), "HTTP") == 0)
    kind = I_PROXY_HTTP;
  else if (strcasecmp(stored_type->c_str(), "SOCKS5") == 0)
    kind = I_PROXY_SOCKS5;
  if (type) *type = kind;
  // The number is cut to 16 bits, so a value that i_atoi reads as 70000 comes back as 4464.
  if (port) *port = static_cast<uint16_t>(i_atoi(text_or_empty(base, "Installer:proxy_port").c_str()));
  if (host) *host = copy_or_null(text_of(base, "Installer:proxy_host"));
  if (user) *user = copy_or_null(text_of(base, "Installer:proxy_username"));
  if (password) *password = copy_or_null(text_of(base, "Installer:proxy_password"));
  if (localnets) *localnets = copy_or_null(text_of(base, "Installer:proxy_localnets"));
  return 1;
}
