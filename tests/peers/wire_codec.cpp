// Frames and request bodies as the peer reads and writes them.
#include "payment_peer.h"

namespace korvane::peer {

// For example, frame(7, "PING\r\n") gives 0x02 "7" 0x1c "PING\r\n" 0x03. The body is not escaped.
std::string frame(uint64_t id, std::string_view body) {
  std::string f;
  f += '\x02';
  f += std::to_string(id);
  f += '\x1c';
  f += body;
  f += '\x03';
  return f;
}

// A value may start with a quote, and a doubled quote inside stands for one quote. Text after the
// closing quote is kept up to CRLF, so a="x""y"z gives x"yz. A part without "=" ends the decoding.
Pairs decode_body(std::string_view body) {
  Pairs pairs;
  size_t i = 0;
  while (i < body.size()) {
    size_t eq = body.find('=', i);
    if (eq == std::string_view::npos) break;
    std::string key(body.substr(i, eq - i));
    std::string value;
    i = eq + 1;
    if (i < body.size() && body[i] == '"') {
      ++i;
      while (i < body.size()) {
        if (body[i] == '"') {
          if (i + 1 < body.size() && body[i + 1] == '"') {
            value += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += body[i++];
      }
    }
    size_t end = body.find("\r\n", i);
    if (end == std::string_view::npos) end = body.size();
    value += body.substr(i, end - i);
    i = end + 2;
    pairs.emplace_back(std::move(key), std::move(value));
  }
  return pairs;
}

}  // namespace korvane::peer
