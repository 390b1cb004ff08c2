// The checks of the proxy fields a user types, shared by the console and the
// window so that both accept exactly the same values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane {

inline constexpr const char *kInvalidProxyPort = "Invalid port: give a number from 1 to 65535";
inline constexpr const char *kInvalidProxyHost = "Invalid proxy host name: it must not contain blanks";

// The port when text is only the digits of a number from 1 to 65535.
inline std::optional<std::uint16_t> parse_proxy_port(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// A host name or address holds no blanks or control characters.
inline bool proxy_host_valid(std::string_view host) {
  for (char c : host) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  return true;
}

}  // namespace korvane
