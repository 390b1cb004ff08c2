// Where the account server is: a build setting, overridden per run by the
// environment so that tests and staging can point elsewhere.
#include <cstdlib>
#include <string>

#include "installer/account/account_queries.h"
#include "platform/paths.h"

#ifndef KORVANE_ACCOUNT_SERVER_DEFAULT
#define KORVANE_ACCOUNT_SERVER_DEFAULT "accounts.korvane.invalid:443"
#endif

namespace korvane::account {

namespace {

// "host" or "host:port"; a missing or unusable port is the server's 443.
Server parse_address(const std::string &text) {
  Server s;
  s.host = text;
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return s;
  const std::string digits = text.substr(colon + 1);
  char *end = nullptr;
  const long port = std::strtol(digits.c_str(), &end, 10);
  s.host = text.substr(0, colon);
  if (!digits.empty() && *end == '\0' && port > 0 && port <= 65535) s.port = static_cast<int>(port);
  return s;
}

}  // namespace

Server account_server() {
  const char *over = nonempty_env("KORVANE_ACCOUNT_SERVER");
  return parse_address(over ? over : KORVANE_ACCOUNT_SERVER_DEFAULT);
}

}  // namespace korvane::account
