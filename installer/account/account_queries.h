// The account-server queries as the engine calls them: results as values,
// the failure's message in one string.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i_license_list.h"

namespace korvane::account {

struct Server {
  std::string host;
  int port = 443;
};

// The account server: KORVANE_ACCOUNT_SERVER (host or host:port) when set,
// else the address the build was configured with.
Server account_server();

struct Login {
  const char *user;
  const char *password;
};

// The account's rows (an empty vector for none) moved into a malloc array by
// the caller's edge; nullopt with `err` on failure.
bool product_list(i_license_list **rows, int *count, const Login &login, const Server &server,
                  std::string &err);

std::optional<std::vector<i_release>> product_releases(const Login &login, int id,
                                                       const Server &server, std::string &err);

// nullopt with an empty `err` when the answer holds no URL list.
std::optional<std::vector<std::string>> mirror_urls(const Login &login, int id, int major,
                                                    int minor, int release, const Server &server,
                                                    std::string &err);

// The server's cell escapes undone: \n \r \c \\; any other pair stays.
std::string unescape(std::string_view text);

}  // namespace korvane::account
