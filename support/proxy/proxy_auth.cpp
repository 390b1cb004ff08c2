// Proxy authentication: reading a 407 challenge and answering it with Basic
// or RFC 2617 Digest credentials.
#include <openssl/rand.h>

#include <cstring>
#include <string>
#include <vector>

#include "encodings.h"
#include "support/http/http_message.h"
#include "support/proxy/proxy_layer.h"

namespace korvane::proxy {

namespace {

// The longest accepted user:password text and the longest single part of a Digest header; longer
// input is refused rather than cut.
constexpr size_t kMaxPart = 1023;  // each credential text and header part

// When set through set_fixed_cnonce, this value replaces the random client nonce in every answer;
// empty means random.
std::string &fixed_cnonce() {
  static std::string value;
  return value;
}

// A fresh client nonce per answer, so a captured response cannot be replayed
// against a proxy that checks it; eight hex digits, as before.
std::string client_nonce() {
  if (!fixed_cnonce().empty()) return fixed_cnonce();
  unsigned char bytes[4];
  // Without random bytes there is no nonce, and digest_value then gives no header.
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  char hex[9];
  zuvuv_proxy_bin2hex(bytes, 4, hex);
  return hex;
}

// Lowercase hex of the MD5 of text, 32 digits.
std::string md5_hex(std::string_view text) {
  zuvuv_md5_state state;
  zuvuv_md5_init(&state);
  zuvuv_md5_append(&state, reinterpret_cast<const uint8_t *>(text.data()), static_cast<int32_t>(text.size()));
  uint8_t digest[16];
  zuvuv_md5_finish(&state, digest);
  char hex[33];
  zuvuv_proxy_bin2hex(digest, 16, hex);
  return hex;
}

// The 16 raw digest bytes, used where md5-sess hashes the binary form of the first hash.
std::string md5_raw(std::string_view text) {
  zuvuv_md5_state state;
  zuvuv_md5_init(&state);
  zuvuv_md5_append(&state, reinterpret_cast<const uint8_t *>(text.data()), static_cast<int32_t>(text.size()));
  uint8_t digest[16];
  zuvuv_md5_finish(&state, digest);
  return std::string(reinterpret_cast<char *>(digest), 16);
}

// Splits Digest parameters at commas outside double quotes, so that a quoted
// list such as qop="auth,auth-int" stays one value.
std::vector<std::string> split_params(std::string_view text) {
  // Starts with one empty piece, so text without commas comes back as a single piece. For example,
  // realm="a,b", nonce="x" gives two pieces, not three.
  std::vector<std::string> pieces(1);
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted)
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  return pieces;
}

// The first item "auth" of a qop list, or else its last item.
std::string choose_qop(const std::string &value) {
  // For the list auth-int,auth, the loop sees auth-int and then auth and returns auth. For
  // auth-int alone it returns auth-int, which read_digest then rejects.
  std::string last;
  std::string_view rest = value;
  for (;;) {
    const size_t comma = rest.find(',');
    last = trim(rest.substr(0, comma));
    if (last == "auth") return last;
    if (comma == std::string_view::npos) return last;
    rest.remove_prefix(comma + 1);
  }
}

bool set_field(char **slot, const std::string &value, const CRuntime &rt) {
  // The previous text is released first, so a repeated parameter keeps its last value.
  rt.release(*slot);
  *slot = rt.dup(value);
  return *slot != nullptr;
}

bool read_digest(std::string_view params, zuvuv_proxy_auth *state, const CRuntime &rt) {
  // The scheme is set before parsing, so a failure partway still leaves a Digest state for
  // clear_authenticate to release.
  state->scheme = 2;
  for (const std::string &piece : split_params(params)) {
    const size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(std::string_view(piece).substr(0, eq));
    const std::string value = trim(std::string_view(piece).substr(eq + 1));
    char **slot = nullptr;
    if (http::iequals(key, "realm")) slot = &state->realm;
    else if (http::iequals(key, "nonce")) slot = &state->nonce;
    else if (http::iequals(key, "opaque")) slot = &state->opaque;
    else if (http::iequals(key, "algorithm")) slot = &state->algorithm;
    else if (http::iequals(key, "domain")) slot = &state->uri;
    if (slot && !set_field(slot, value, rt)) return false;
    // qop is handled separately and stores only the chosen item, not the offered list.
    if (http::iequals(key, "qop") && !set_field(&state->qop, choose_qop(value), rt)) return false;
  }
  // Only MD5 and MD5-sess are answerable; an absent algorithm is hashed as plain MD5 in
  // digest_value.
  if (state->algorithm && !http::iequals(state->algorithm, "md5") && !http::iequals(state->algorithm, "md5-sess"))
    return false;
  // Only qop auth is answerable; any other chosen item rejects the challenge, while an empty qop
  // passes.
  if (state->qop && *state->qop && std::strcmp(state->qop, "auth") != 0) return false;
  return true;
}

char *basic_value(const char *user, const char *password, const CRuntime &rt) {
  const std::string pair = std::string(user) + ":" + password;
  if (pair.size() > kMaxPart) return nullptr;  // refused, never cut
  // Room for the base64 of the pair plus slack. For example, a 10-byte pair gets 4*(3+2)+0+8 = 28
  // bytes for its 16 characters and terminator.
  std::string encoded(4 * (pair.size() / 3 + 2) + pair.size() / 48 + 8, '\0');
  if (i_base64_encode(reinterpret_cast<const unsigned char *>(pair.data()), static_cast<uint32_t>(pair.size()),
                      encoded.data(), static_cast<uint32_t>(encoded.size())) < 0)
    return nullptr;
  std::string value = "Basic ";
  // Any line breaks the encoder put in are dropped so that the header stays on one line.
  for (const char *p = encoded.c_str(); *p; ++p)
    if (*p != '\n' && *p != '\r') value += *p;
  return rt.generated(value);
}

char *digest_value(const zuvuv_proxy_auth *s, const char *user, const char *password, const char *method,
                   const CRuntime &rt) {
  const std::string realm = s->realm ? s->realm : "";
  const std::string nonce = s->nonce ? s->nonce : "";
  // Without a domain, the uri is /.
  const std::string uri = s->uri ? s->uri : "/";
  const std::string cnonce = client_nonce();
  const bool with_qop = s->qop != nullptr;
  const std::string first = std::string(user) + ":" + realm + ":" + password;
  // Checked before hashing: an over-long user:realm:password text or a missing client nonce yields
  // no header.
  if (first.size() > kMaxPart || cnonce.empty()) return nullptr;

  std::string ha1 = md5_hex(first);
  // For md5-sess, HA1 becomes the MD5 of the raw first digest followed by :nonce:cnonce.
  if (s->algorithm && http::iequals(s->algorithm, "md5-sess"))
    ha1 = md5_hex(md5_raw(first) + ":" + nonce + ":" + cnonce);
  const std::string ha2 = md5_hex(std::string(method) + ":" + uri);
  std::string response = ha1 + ":" + nonce + ":";
  // With a non-empty qop, the response also covers the nonce count, the client nonce and qop;
  // otherwise it is MD5 of HA1:nonce:HA2.
  if (s->qop && *s->qop) response += std::string("00000001:") + cnonce + ":" + s->qop + ":";
  response = md5_hex(response + ha2);

  std::vector<std::string> parts;
  auto quoted = [&](const char *key, const std::string &value) { parts.push_back(std::string(key) + "=\"" + value + "\""); };
  quoted("username", user);
  quoted("realm", realm);
  if (s->nonce) quoted("nonce", nonce);
  quoted("uri", uri);
  if (s->algorithm) quoted("algorithm", s->algorithm);
  if (with_qop) {
    quoted("qop", s->qop);
    // The nonce count is always 1, since each answer carries its own client nonce.
    parts.push_back("nc=00000001");
    quoted("cnonce", cnonce);
  }
  quoted("response", response);
  if (s->opaque) quoted("opaque", s->opaque);

  std::string value = "Digest ";
  for (size_t i = 0; i < parts.size(); ++i) {
    // Any single part longer than kMaxPart, such as a long opaque, refuses the whole header.
    if (parts[i].size() > kMaxPart) return nullptr;
    value += (i ? ", " : "") + parts[i];
  }
  return rt.generated(value);
}

}  // namespace

// A null or empty argument returns to random nonces.
void set_fixed_cnonce(const char *cnonce) { fixed_cnonce() = cnonce ? cnonce : ""; }

int clear_authenticate(zuvuv_proxy_auth *state, const CRuntime &rt) {
  // A null state counts as success. The record is zeroed afterwards, so a second clear finds no
  // texts to release.
  if (!state) return 1;
  for (char *text : {state->realm, state->nonce, state->qop, state->opaque, state->algorithm, state->uri})
    rt.release(text);
  std::memset(state, 0, sizeof *state);
  return 1;
}

int parse_authenticate(const zuvuv_http_t *response, zuvuv_proxy_auth *state, const CRuntime &rt) {
  if (!state) return 0;
  // Zeroed first, so even a failed parse leaves a state that clear_authenticate can take.
  std::memset(state, 0, sizeof *state);
  if (!response) return 0;
  // Walks the Proxy-Authenticate headers in order and takes the first one it can answer; running
  // out of headers returns 0.
  for (int n = 0;; ++n) {
    const char *value = http::find_header(response, "Proxy-Authenticate", n);
    if (!value) return 0;
    std::string_view v = value;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    // Basic needs no parameters, so it is chosen as soon as it is seen, ahead of any later Digest
    // header.
    if (http::istarts_with(v, "Basic")) {
      state->scheme = 1;
      return 1;
    }
    if (!http::istarts_with(v, "Digest")) continue;
    // substr(6) skips the word Digest itself.
    if (read_digest(v.substr(6), state, rt)) return 1;
    // An unanswerable Digest challenge is released, and the search goes on with the next header.
    clear_authenticate(state, rt);
  }
}

char *authorization_header(const zuvuv_proxy_auth *state, const char *user, const char *password, const char *method,
                           const CRuntime &rt) {
  if (!state) return nullptr;
  // Null credentials become empty strings, so the hashes and the Basic pair still form.
  user = user ? user : "";
  password = password ? password : "";
  if (state->scheme == 1) return basic_value(user, password, rt);
  if (state->scheme == 2) return digest_value(state, user, password, method ? method : "", rt);
  // Any other scheme, such as that of a zeroed state, gives no header.
  return nullptr;
}

}  // namespace korvane::proxy
