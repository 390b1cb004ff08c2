// The proxy configuration record and its no-proxy list.
#include <arpa/inet.h>
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/http/http_message.h"
#include "support/proxy/proxy_layer.h"

namespace korvane::proxy {

namespace {

// The text is copied before the old value is released, so a failed copy returns false and leaves
// *slot unchanged.
bool replace_text(char **slot, const char *text, const CRuntime &rt) {
  char *copy = rt.dup(text);
  if (!copy) return false;
  rt.release(*slot);
  *slot = copy;
  return true;
}

// Each suffix is released (network entries hold null there), then the array. Pointer and count are
// reset so that a later parse or free starts from an empty list.
void free_entries(zuvuv_proxy_config *config, const CRuntime &rt) {
  for (int i = 0; i < config->noproxy_count; ++i) rt.release(config->noproxy[i].suffix);
  rt.release(config->noproxy);
  config->noproxy = nullptr;
  config->noproxy_count = 0;
}

// Only letters, digits, '.', '-' and '_' are accepted. An empty string passes here, but
// config_noproxy turns empty fields away before calling this.
bool valid_host_suffix(std::string_view s) {
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
          c == '_'))
      return false;
  return true;
}

// The mask of a network entry; false for a bad bit count.
bool read_mask(const std::string &text, uint32_t &mask) {
  if (text.find('.') != std::string::npos) {
    mask = ::inet_addr(text.c_str());
    return true;
  }
  const int bits = text.empty() ? 0 : std::stoi(text);
  if (bits < 1 || bits > 32) return false;
  // Shifting a 32-bit value by 32 is undefined, so /32 is set directly. For /24, ~(0xffffffff >>
  // 24) is 0xffffff00, converted to network order to match addresses from inet_addr.
  mask = htonl(bits == 32 ? 0xffffffffu : ~(0xffffffffu >> bits));
  return true;
}

}  // namespace

// A null config gives 0.
int config_free(zuvuv_proxy_config *config, const CRuntime &rt) {
  if (!config) return 0;
  rt.release(config->host);
  rt.release(config->user);
  rt.release(config->password);
  free_entries(config, rt);
  // Once the strings and entries are released, the record is reset through zuvuv_proxy_config_init
  // and its result is returned.
  return zuvuv_proxy_config_init(config);
}

int config_host(zuvuv_proxy_config *config, const char *host, int port, int type, const CRuntime &rt) {
  if (!config || !host || !replace_text(&config->host, host, rt)) return 0;
  // Only the low 16 bits of port are kept.
  config->port = static_cast<uint16_t>(port);
  config->type = type;
  return 1;
}

int config_user(zuvuv_proxy_config *config, const char *user, const char *password, const CRuntime &rt) {
  // An empty user name or password is refused, not stored.
  if (!config || !user || !password || !*user || !*password) return 0;
  // The user is replaced before the password, so if the password copy fails the new user stays in
  // place.
  return replace_text(&config->user, user, rt) && replace_text(&config->password, password, rt) ? 1 : 0;
}

// Leading blanks and tabs are dropped, and trailing blanks, tabs, CR and LF. For example, "
// 'a.org' \r\n" gives a.org. Quotes are removed only when the same kind closes the text.
std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    s = s.substr(1, s.size() - 2);
  return std::string(s);
}

char *trim_field(const char *text, const CRuntime &rt) { return text ? rt.dup(trim(text)) : nullptr; }

bool addr_is_ip(const char *text) {
  if (!text || !*text) return false;
  int dots_before = 0, dots_after = 0, slashes = 0, run = 0;
  for (const char *p = text; *p; ++p) {
    if (*p >= '0' && *p <= '9') {
      if (++run > 3) return false;
      continue;
    }
    run = 0;
    if (*p == '.')
      ++(slashes ? dots_after : dots_before);
    else if (*p == '/')
      ++slashes;
    else
      return false;
  }
  return slashes <= 1 && dots_before == 3 && (dots_after == 0 || dots_after == 3);
}

// The old list is freed before parsing, even if every new field then turns out bad.
int config_noproxy(zuvuv_proxy_config *config, const char *list, char *err, size_t errlen, const CRuntime &rt) {
  if (!config || !list || !*list) {
    rt.format(err, errlen, "parameters not set");
    return 0;
  }
  free_entries(config, rt);
  // err is cleared so that any message left in it comes from this parse.
  if (err && errlen) std::memset(err, 0, errlen);

  std::vector<zuvuv_noproxy_entry> entries;
  std::string_view rest = list;
  // Fields are split on commas. A bad field writes err and is skipped, so err holds only the last
  // problem while the call still returns 1.
  for (;;) {
    const size_t comma = rest.find(',');
    const std::string field = trim(rest.substr(0, comma));
    if (field.empty()) {
      rt.format(err, errlen, "Missing address, invalid format");
    } else if (addr_is_ip(field.c_str())) {
      const size_t slash = field.find('/');
      // With no slash the mask stays all ones and matches a single address.
      uint32_t mask = 0xffffffffu;
      if (slash != std::string::npos && !read_mask(field.substr(slash + 1), mask)) {
        rt.format(err, errlen, "Bad Mask: %s", field.substr(slash + 1).c_str());
      } else {
        // substr(0, npos) takes the whole field when there is no slash. A null suffix marks the
        // entry as a network for check_noproxy.
        entries.push_back({nullptr, ::inet_addr(field.substr(0, slash).c_str()), mask});
      }
    } else if (!valid_host_suffix(field)) {
      rt.format(err, errlen, "Bad Host: %s", field.c_str());
    } else if (char *suffix = rt.dup(field)) {
      entries.push_back({suffix, 0, 0});
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (!entries.empty()) {
    // The entries are copied into a block from the runtime's allocator so that free_entries can
    // release it through the same runtime.
    auto *array = static_cast<zuvuv_noproxy_entry *>(rt.malloc_fn(sizeof(zuvuv_noproxy_entry) * entries.size()));
    if (!array) {
      // The copied suffixes are released, and config keeps the already emptied list.
      for (auto &e : entries) rt.release(e.suffix);
      return 0;
    }
    std::memcpy(array, entries.data(), sizeof(zuvuv_noproxy_entry) * entries.size());
    config->noproxy = array;
    config->noproxy_count = static_cast<int>(entries.size());
  }
  return 1;
}

// Returns 0 when host is on the no-proxy list (connect directly) and 1 otherwise, including for
// null arguments.
int check_noproxy(const zuvuv_proxy_config *config, const char *host) {
  if (!config || !host) return 1;
  const in_addr_t address = ::inet_addr(host);
  const std::string_view name = host;
  for (int i = 0; i < config->noproxy_count; ++i) {
    const zuvuv_noproxy_entry &e = config->noproxy[i];
    // A host that parses as IPv4 is compared only with network entries, under each entry's mask. A
    // name is compared only with suffixes.
    if (address != INADDR_NONE) {
      if (!e.suffix && (e.address & e.mask) == (address & e.mask)) return 0;
    } else if (e.suffix) {
      const std::string_view suffix = e.suffix;
      // This is a plain tail comparison. A suffix "corp.net" matches "a.corp.net" because its last
      // eight characters are "corp.net".
      if (name.size() >= suffix.size() && http::iequals(name.substr(name.size() - suffix.size()), suffix)) return 0;
    }
  }
  return 1;
}

// Returns 0, meaning no tunnel, for a missing config, type 0, a missing host, type 1 with port 80,
// or a host on the no-proxy list.
int tunnel_check(const zuvuv_proxy_config *config, const char *host, int port) {
  if (!config || config->type == 0 || !host) return 0;
  if (config->type == 1 && port == 80) return 0;
  return check_noproxy(config, host);
}

}  // namespace korvane::proxy
