/*
 * Checks the zuvuv_http message library: building request and response text, setting and looking
 * up headers, parsing status and request lines with Content-Length or chunked bodies, and the
 * chunk-section decoder on its own. Messages come from zuvuv_http_new or zuvuv_http_parse and are
 * held in Msg, which releases them through zuvuv_http_free. Generated text and header values are
 * malloc'd blocks that the helpers copy into std::string and then free. Parse errors are read back
 * from a 128-byte buffer.
 */
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "zuvuv_http.h"

namespace {

// The deleter sends every message through the library's own free, even when an ASSERT returns
// early.
struct MsgFree { void operator()(zuvuv_http_t *m) const { zuvuv_http_free(m); } };
using Msg = std::unique_ptr<zuvuv_http_t, MsgFree>;

// Copies exactly len bytes, so zero bytes in a body survive, then frees the block.
std::string take(char *block, int len) {
  std::string s(block, static_cast<size_t>(len));
  std::free(block);
  return s;
}

std::string request_of(zuvuv_http_t *m) {
  char *out = zuvuv_http_gen_request(m);
  // The request length is read only after generation, since it describes the text just built. A
  // null result reads as (null) so that a failed comparison shows it.
  return out ? take(out, zuvuv_http_get_request_len(m)) : "(null)";
}

// A partial of 1 lets the parser accept a body that has not fully arrived. err is copied even on
// success, since the parser can leave a note there.
Msg parse(const std::string &bytes, int partial, std::string *err = nullptr) {
  char buf[128];
  Msg m(zuvuv_http_parse(bytes.data(), static_cast<int>(bytes.size()), partial, buf, sizeof buf));
  if (err) *err = buf;
  return m;
}

// n picks the n-th header of that name, counting from 0, and names match regardless of case.
std::string header(const zuvuv_http_t *m, const char *name, int n = 0) {
  char *v = zuvuv_http_get_header_str(m, name, n);
  if (!v) return "(null)";
  std::string s = v;
  std::free(v);
  return s;
}

TEST(HttpGenerate, RequestLinesAndHost) {
  Msg get(zuvuv_http_new());
  ASSERT_TRUE(zuvuv_http_set_version(get.get(), 1));
  // As the generated lines show, type 0 gives GET, 1 gives POST and 2 gives CONNECT. A port of 0
  // adds no port to the Host line.
  ASSERT_TRUE(zuvuv_http_set_hosttype(get.get(), 0, "http://h/a.bin", "h", 0));
  zuvuv_http_set_header(get.get(), "Range", "bytes=5-", 0);
  zuvuv_http_set_header(get.get(), "User-Agent", "ua", 0);
  // Headers follow Host in the order they were set, and Connection: Keep-Alive is appended for
  // version 1.
  EXPECT_EQ(request_of(get.get()),
            "GET http://h/a.bin HTTP/1.1\r\nHost: h\r\nRange: bytes=5-\r\nUser-Agent: ua\r\n"
            "Connection: Keep-Alive\r\n\r\n");
  // With no body, the header length equals the whole request length.
  EXPECT_EQ(zuvuv_http_get_header_len(get.get()), zuvuv_http_get_request_len(get.get()));

  Msg connect(zuvuv_http_new());
  zuvuv_http_set_version(connect.get(), 1);
  zuvuv_http_set_hosttype(connect.get(), 2, nullptr, "example.test", 8443);
  zuvuv_http_set_header(connect.get(), "connection", "close", 0);
  EXPECT_EQ(request_of(connect.get()),
            "CONNECT example.test:8443 HTTP/1.1\r\nHost: example.test:8443\r\nconnection: close\r\n\r\n");

  Msg post10(zuvuv_http_new());  // HTTP/1.0 without host: no Host line; NULL path is "/"
  zuvuv_http_set_hosttype(post10.get(), 1, nullptr, nullptr, 0);
  zuvuv_http_set_content(post10.get(), "a\0b", 3);
  // The explicit length 41 keeps the zero byte: 17 for the request line, 19 for the Content-Length
  // line, 2 for the blank line and 3 for the body.
  EXPECT_EQ(request_of(post10.get()), std::string("POST / HTTP/1.0\r\nContent-Length: 3\r\n\r\na\0b", 41));

  Msg nohost(zuvuv_http_new());
  zuvuv_http_set_version(nohost.get(), 1);
  zuvuv_http_set_hosttype(nohost.get(), 0, "/", nullptr, 0);
  // With version 1 and no host, no request is produced.
  EXPECT_EQ(zuvuv_http_gen_request(nohost.get()), nullptr);

  Msg longhost(zuvuv_http_new());  // never cut to fit the 255-byte area
  // The host takes 250 bytes and ":65535" adds 6, so 256 bytes in all.
  zuvuv_http_set_hosttype(longhost.get(), 2, "/", std::string(250, 'a').c_str(), 65535);
  EXPECT_EQ(zuvuv_http_gen_request(longhost.get()), nullptr);
}

TEST(HttpGenerate, Response) {
  Msg m(zuvuv_http_new());
  // Nothing is generated until a response code is set.
  EXPECT_EQ(zuvuv_http_gen_resp(m.get()), nullptr);
  zuvuv_http_set_resp_code(m.get(), 407, "Proxy Authentication Required");
  zuvuv_http_set_header(m.get(), "Proxy-Authenticate", "Basic realm=\"r\"", 0);
  char *out = zuvuv_http_gen_resp(m.get());
  ASSERT_NE(out, nullptr);
  // The response is written as HTTP/1.0, with a Server line before the headers that were set and a
  // Content-Type line after them.
  EXPECT_EQ(take(out, zuvuv_http_get_resp_len(m.get())),
            "HTTP/1.0 407 Proxy Authentication Required\r\nServer: ZUVUV v1.1.0\r\n"
            "Proxy-Authenticate: Basic realm=\"r\"\r\nContent-Type: text/plain\r\n\r\n");
}

TEST(HttpFields, HeadersReplaceAndLookup) {
  Msg m(zuvuv_http_new());
  // A fresh message reads gettype 1, and a null message reads version -1.
  EXPECT_EQ(zuvuv_http_get_gettype(m.get()), 1);
  EXPECT_EQ(zuvuv_http_get_version(nullptr), -1);
  zuvuv_http_set_header(m.get(), "X-A", "1", 0);
  zuvuv_http_set_header(m.get(), "Other", "o", 0);
  // With a last argument of 0, a name that matches regardless of case is added again instead of
  // replaced, so n=1 finds the second X-A.
  zuvuv_http_set_header(m.get(), "x-a", "2", 0);
  EXPECT_EQ(header(m.get(), "X-A", 1), "2");
  // With 1, every header of that name is dropped and the new one goes at the end, so X-A, Other
  // and x-a become Other and X-a.
  zuvuv_http_set_header(m.get(), "X-a", "3", 1);
  EXPECT_EQ(m->header_count, 2);
  EXPECT_STREQ(m->headers[1]->name, "X-a");
  EXPECT_EQ(header(m.get(), "x-A"), "3");
  EXPECT_EQ(header(m.get(), "x-A", 1), "(null)");
  // An empty header name and an empty reason are both refused with 0.
  EXPECT_EQ(zuvuv_http_set_header(m.get(), "", "v", 0), 0);
  EXPECT_EQ(zuvuv_http_set_resp_code(m.get(), 200, ""), 0);
  char *reason = nullptr;
  // A fresh message has code 0, no reason and no content.
  EXPECT_EQ(zuvuv_http_get_code(m.get(), &reason), 0);
  EXPECT_EQ(reason, nullptr);
  void *content = nullptr;
  EXPECT_EQ(zuvuv_http_get_content(m.get(), &content), 0);
  // The result points into the haystack at the match, found without regard to case.
  EXPECT_STREQ(zuvuv_http_strcasestr("abcHTTP/1.1", "http/"), "HTTP/1.1");
}

TEST(HttpParse, StatusLines) {
  // The leading blank line and space are skipped. A line that starts with a space continues the
  // previous value with no separator, giving onecontinued. head_length counts from HTTP: 17 for
  // the status line, 10 for X-A, 12 for the continuation and 2 for the blank line, which makes 41.
  Msg ok = parse("\r\n HTTP/1.1 200 OK\r\nX-A: one\r\n continued\r\n\r\n", 0);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->version, 1);
  EXPECT_EQ(ok->code, 200);
  EXPECT_STREQ(ok->reason, "OK");
  EXPECT_EQ(header(ok.get(), "x-a"), "onecontinued");
  EXPECT_EQ(ok->head_length, 41);
  EXPECT_EQ(ok->complete, 1);

  Msg noreason = parse("HTTP/1.0 204\r\n\r\n", 0);
  ASSERT_TRUE(noreason);
  // version 0 is HTTP/1.0 here, as 1 was for HTTP/1.1 above; a status line without a reason leaves
  // reason null.
  EXPECT_EQ(noreason->version, 0);
  EXPECT_EQ(noreason->reason, nullptr);
  // A two-digit code is refused, and so is an unknown protocol name.
  EXPECT_FALSE(parse("HTTP/1.1 20\r\n\r\n", 0));
  EXPECT_FALSE(parse("HTTP/1.1 200 OK\r\nA: b\r\n", 1));  // no empty line, even partial
  EXPECT_FALSE(parse("SPDY/3 200 OK\r\n\r\n", 0));

  // The method matches regardless of case, and the extra space before the path is skipped.
  Msg req = parse("get  /x?y HTTP/1.1\r\nHost: h\r\n\r\n", 0);
  ASSERT_TRUE(req);
  EXPECT_STREQ(req->path, "/x?y");
  EXPECT_EQ(req->method, 1);

  // The interim 100 response is skipped, and the message after it is parsed in its place.
  Msg after100 = parse("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nhi", 0);
  ASSERT_TRUE(after100);
  EXPECT_EQ(after100->code, 201);
  EXPECT_STREQ(after100->content, "hi");
}

TEST(HttpParse, ContentLength) {
  std::string err;
  // With partial set, a short body is accepted with a note in err and no content yet. Without
  // partial, the same bytes are refused.
  EXPECT_TRUE(parse("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd", 1, &err));
  EXPECT_EQ(err, "need more bytes, expecting 10 have 4");
  Msg partial = parse("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd", 1);
  EXPECT_EQ(partial->complete, 0);
  EXPECT_EQ(partial->content, nullptr);
  EXPECT_FALSE(parse("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd", 0));

  // Bytes beyond Content-Length are noted in err and left out, so 4 of the 10 are kept.
  Msg more = parse("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcdefghij", 0, &err);
  ASSERT_TRUE(more);
  EXPECT_EQ(err, "more bytes in buffer, expecting 4 have 10");
  EXPECT_EQ(std::string(more->content, more->content_length), "abcd");
  EXPECT_EQ(more->complete, 1);

  // A peer's negative or malformed length is refused, never read as a size.
  for (const char *bad : {"-5", "12abc", "", "99999999999999999999"}) {
    const std::string text = std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + bad + "\r\n\r\nabc";
    // A negative number, trailing junk, an empty value and an overflowing number all give an error
    // starting with invalid Content-Length.
    EXPECT_FALSE(parse(text, 1, &err)) << bad;
    EXPECT_EQ(err.rfind("invalid Content-Length", 0), 0u) << bad;
  }
}

TEST(HttpParse, ChunkedBodies) {
  // The Chunked spelling checks that the Transfer-Encoding value matches regardless of case.
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n";
  const std::string body = "4\r\nabcd\r\n5;ext=1\r\nefghi\r\n0\r\n\r\n";
  Msg whole = parse(head + body, 0);
  ASSERT_TRUE(whole);
  EXPECT_EQ(std::string(whole->content, whole->content_length), "abcdefghi");
  // 22 bytes stop inside the second chunk: 9 for 4\r\nabcd\r\n, 9 for 5;ext=1\r\n and 4 of efghi.
  // The parse is therefore incomplete.
  Msg cut = parse(head + body.substr(0, 22), 1);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->complete, 0);
  std::string err;
  EXPECT_FALSE(parse(head + "-4\r\nabcd\r\n0\r\n\r\n", 1, &err));
  EXPECT_EQ(err, "invalid chunk size");
}

TEST(HttpChunks, DecoderAnswers) {
  // A positive answer is the bytes consumed through the chunk data: 9 = 2 leading + 3 size line +
  // 4 data, and 30 = 4 + 26 for hex 1a. 0 marks the last chunk, -1 means more input is needed and
  // -2 means a bad size line.
  struct Case { std::string in; int answer; std::string out; } cases[] = {
      {"\r\n4\r\nabcdXX", 9, "abcd"},
      {"4\r\nab", -1, ""},
      {"4\r", -1, ""},
      {"0\r\n\r\n", 0, ""},
      {"1a\r\n" + std::string(26, 'z'), 30, std::string(26, 'z')},
      {"fffffffff\r\nx", -2, ""},
      {"7fffffff\r\nx", -2, ""},
      {"-1\r\nx", -2, ""},
      {"zz\r\nx", -2, ""},
      {"", -1, ""},
  };
  for (auto &c : cases) {
    // The decoder takes a writable buffer, so each case works on its own copy.
    std::string copy = c.in;
    char *out = nullptr;
    int outlen = 0;
    EXPECT_EQ(zuvuv_http_process_chunksection(copy.data(), static_cast<int>(copy.size()), &out, &outlen), c.answer)
        << c.in;
    // out can stay null when nothing is decoded, hence the empty fallback; free accepts null, so
    // out is freed in every case.
    EXPECT_EQ(std::string(out ? out : "", static_cast<size_t>(outlen)), c.out) << c.in;
    std::free(out);
  }
}

}  // namespace
