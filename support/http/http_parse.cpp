// Parsing a request or response from the bytes read so far.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/http/chunk_stream.h"
#include "support/http/http_message.h"

namespace korvane::http {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// The views point into the caller's buffer and stay valid only as long as it does.
struct Head {
  std::vector<std::string_view> lines;  // text of each line up to its first CR
  size_t length = 0;                    // through the LF of the empty line
};

// Splits the head at `text`; false when the empty line has not arrived.
bool split_head(std::string_view text, Head &head) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) return false;
    std::string_view line = text.substr(start, lf - start);
    // A line holding nothing but CRs ends the head, so bare-LF heads work too: "A\n\n" gives one
    // line and a length of 3.
    const bool empty = line.find_first_not_of('\r') == std::string_view::npos;
    start = lf + 1;
    if (empty) {
      head.length = start;
      return true;
    }
    const size_t cr = line.find('\r');
    // Anything after the first CR in a line is dropped.
    head.lines.push_back(cr == std::string_view::npos ? line : line.substr(0, cr));
  }
  return false;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool append_to_value(zuvuv_http_header *h, std::string_view more, const CRuntime &rt) {
  const size_t old = std::strlen(h->value);
  auto *grown = static_cast<char *>(rt.realloc_fn(h->value, old + more.size() + 1));
  if (!grown) return false;
  std::memcpy(grown + old, more.data(), more.size());
  grown[old + more.size()] = '\0';
  h->value = grown;
  return true;
}

// Fills the start line and headers; false when the message is refused.
bool read_head(zuvuv_http_t *msg, const Head &head, const CRuntime &rt) {
  // The version may appear anywhere in the start line, in any letter case. A line naming neither
  // version refuses the message.
  const std::string_view first = head.lines.front();
  const std::string first_text(first);
  if (strcasestr(first_text.c_str(), "HTTP/1.1"))
    msg->version = 1;
  else if (strcasestr(first_text.c_str(), "HTTP/1.0"))
    msg->version = 0;
  else
    return false;

  // A leading GET or POST marks a request. Every other start line is read as a status line.
  if (istarts_with(first, "GET") || istarts_with(first, "POST")) {
    const size_t method_end = istarts_with(first, "GET") ? 3 : 4;
    // The target runs from after the method to the next "HTTP" and is then trimmed: "GET /a
    // HTTP/1.1" gives "/a".
    const char *http = strcasestr(first_text.c_str() + method_end, "HTTP");
    const size_t end = http ? static_cast<size_t>(http - first_text.c_str()) : first.size();
    const std::string_view target = trim_blanks(first.substr(method_end, end - method_end));
    if (!(msg->path = rt.dup(target))) return false;
  } else {
    int code = 0;
    // The code is read from fixed columns 9 to 11, so "HTTP/1.1 200 OK" gives 200 with reason "OK"
    // taken from column 13. A line of 12 characters or fewer has no code and is refused.
    if (first.size() > 11) code = std::atoi(std::string(first.substr(9, 3)).c_str());
    if (code <= 0) return false;
    msg->code = code;
    if (first.size() > 13 && !(msg->reason = rt.dup(first.substr(13)))) return false;
  }

  for (size_t i = 1; i < head.lines.size(); ++i) {
    const std::string_view line = head.lines[i];
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      // Only spaces after the colon are dropped, so trailing blanks stay in the value. A
      // colon-less line is a continuation only when it begins with a blank and follows a header;
      // otherwise it is ignored.
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      // Headers are added without replace, so repeated names are all kept in arrival order.
      if (!set_header(msg, std::string(line.substr(0, colon)).c_str(), std::string(value).c_str(), 0, rt))
        return false;
    } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && msg->header_count > 0) {
      const std::string_view more = trim_blanks(line);
      if (!more.empty() && !append_to_value(msg->headers[msg->header_count - 1], more, rt)) return false;
    }
  }
  return true;
}

enum class Body { complete, incomplete, malformed };

// Decodes a chunked body into the message's content.
Body decode_chunked(zuvuv_http_t *msg, std::string_view body, const CRuntime &rt) {
  // An empty body counts as incomplete, because not even the last chunk's size line has arrived.
  if (body.empty()) return Body::incomplete;
  std::string copy(body);  // the decoder works in place
  char *out = nullptr;
  int outlen = 0;
  size_t pos = 0;
  for (;;) {
    // Each call appends one chunk to out and returns the bytes it used. The loop ends at the
    // zero-size chunk (0), a shortage (-1) or a bad size (-2). Trailers after the last chunk are
    // not read.
    const int used = process_chunksection(copy.data() + pos, static_cast<int>(copy.size() - pos), &out, &outlen, rt);
    if (used > 0) {
      pos += static_cast<size_t>(used);
      continue;
    }
    if (used == 0) {
      // When the first chunk is already the last, out stays nullptr and outlen 0, so a complete
      // message may have null content.
      msg->content = out;
      msg->content_length = outlen;
      return Body::complete;
    }
    // Partly decoded data is dropped. A later parse of more bytes decodes the body from its start
    // again.
    rt.release(out);
    return used == -2 ? Body::malformed : Body::incomplete;
  }
}

}  // namespace

zuvuv_http_t *parse(const char *buf, int len, int partial, char *err, size_t errlen, const CRuntime &rt,
                    size_t *body_start) {
  // err is cleared here and again after each 100 answer, so it holds only notes about the message
  // that is finally reached.
  if (err && errlen) std::memset(err, 0, errlen);
  if (!buf || len <= 0) return nullptr;
  std::string_view rest(buf, static_cast<size_t>(len));
  for (;;) {
    // A leading NUL is treated as no data.
    if (rest.empty() || rest.front() == '\0') return nullptr;
    size_t skip = 0;
    while (skip < rest.size() && is_blank(rest[skip])) ++skip;
    if (skip == rest.size()) return nullptr;
    rest.remove_prefix(skip);

    Head head;
    // Until the blank line that ends the head has arrived, nullptr is returned even with partial
    // set.
    if (!split_head(rest, head) || head.lines.empty()) return nullptr;
    zuvuv_http_t *msg = create(rt);
    if (!msg) return nullptr;
    if (!read_head(msg, head, rt)) {
      destroy(msg, rt);
      return nullptr;
    }
    msg->head_length = static_cast<int>(head.length);
    if (body_start) *body_start = static_cast<size_t>(rest.data() - buf) + head.length;
    // A 100 head is dropped and parsing restarts on the bytes after it, so "HTTP/1.1 100
    // Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n" yields the 200 message.
    if (msg->code == 100) {  // an interim answer: the real one follows
      destroy(msg, rt);
      rest.remove_prefix(head.length);
      if (err && errlen) std::memset(err, 0, errlen);
      continue;
    }

    std::string_view body = rest.substr(head.length);
    Body state = Body::complete;
    // Content-Length: 5 with 3 body bytes present gives incomplete. With 8 present, the body is
    // cut to 5 and the surplus is noted in err. A value that is not plain digits refuses the
    // message.
    if (const char *declared = find_header(msg, "Content-Length")) {
      const auto length = parse_length(declared);
      if (!length) {
        rt.format(err, errlen, "invalid Content-Length: %s", declared);
        state = Body::malformed;
      } else if (*length > static_cast<long long>(body.size())) {
        rt.format(err, errlen, "need more bytes, expecting %lld have %zu", *length, body.size());
        state = Body::incomplete;
      } else if (*length != 0 && *length < static_cast<long long>(body.size())) {
        rt.format(err, errlen, "more bytes in buffer, expecting %lld have %zu", *length, body.size());
        body = body.substr(0, static_cast<size_t>(*length));
      }
    }
    // Chunked decoding applies only when the value is exactly "chunked" (any letter case), and it
    // works on the body after any Content-Length cut.
    const char *coding = find_header(msg, "Transfer-Encoding");
    if (state == Body::complete) {
      if (coding && iequals(coding, "chunked")) {
        state = decode_chunked(msg, body, rt);
        if (state == Body::malformed) rt.format(err, errlen, "invalid chunk size");
      } else {
        if (!(msg->content = rt.dup(body))) state = Body::malformed;
        // Without Content-Length or chunked coding, the body is every byte after the head, so the
        // message counts as complete with whatever has arrived.
        msg->content_length = static_cast<int>(body.size());
      }
    }
    if (state == Body::complete) {
      msg->complete = 1;
      return msg;
    }
    // Only an incomplete body is returned under partial, with complete 0. A malformed one is
    // destroyed whether or not partial is set.
    if (state == Body::incomplete && partial) return msg;
    destroy(msg, rt);
    return nullptr;
  }
}

// *out must start as nullptr with *outlen 0, or hold a block from the same runtime; each call
// appends one chunk to it.
int process_chunksection(char *buf, int len, char **out, int *outlen, const CRuntime &rt) {
  if (!buf || len < 1 || !out || !outlen) return -1;
  const std::string_view all(buf, static_cast<size_t>(len));
  size_t pos = 0;
  while (pos < all.size() && is_blank(all[pos])) ++pos;
  if (pos == all.size()) return -1;

  // The size line runs to the first LF met after a CR; its text ends at the
  // first CR and, before that, at a ';' (chunk extensions are ignored).
  const size_t cr = all.find('\r', pos);
  // No CR, or no LF after it, means the size line is unfinished, so -1 asks for more bytes.
  if (cr == std::string_view::npos) return -1;
  const size_t lf = all.find('\n', cr);
  if (lf == std::string_view::npos) return -1;
  // Hexadecimal digits only; a size that could not be held is refused.
  const std::optional<long long> announced = chunk_size(all.substr(pos, cr - pos));
  if (!announced) return -2;
  const long long size = *announced;
  if (size == 0) return 0;
  // Keeps the decoded total at most INT_MAX - 1 so the int length and the NUL fit. With *outlen at
  // INT_MAX - 10, a chunk of 10 is refused while one of 9 passes.
  if (size > INT_MAX - 1 - *outlen) return -2;

  const size_t data = lf + 1;
  // The whole chunk's data must be present. Its trailing CR LF need not be, since the next call
  // skips blanks first.
  if (all.size() - data < static_cast<size_t>(size)) return -1;
  // The block grows by the chunk plus one byte for the NUL, so a textual body reads as a C string.
  auto *grown = static_cast<char *>(rt.realloc_fn(*out, static_cast<size_t>(*outlen + size + 1)));
  if (!grown) return -2;
  std::memcpy(grown + *outlen, buf + data, static_cast<size_t>(size));
  *outlen += static_cast<int>(size);
  grown[*outlen] = '\0';
  *out = grown;
  // used counts through the chunk's data only: "5\r\nhello\r\n" returns 8, leaving the CR LF for
  // the next call.
  const size_t used = data + static_cast<size_t>(size);
  return used > INT_MAX ? -2 : static_cast<int>(used);
}

}  // namespace korvane::http
