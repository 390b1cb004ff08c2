// The chunked-body decoder that streams: every split of the input decodes the
// same, data is handed on as it arrives, and bad size lines stop it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/http/chunk_stream.h"

namespace {

using korvane::http::ChunkStream;

struct Outcome {
  ChunkStream::Result result;
  std::string data;
};

// Feeds `body` in pieces of `piece` bytes; stops at the first answer other than more.
Outcome decode(const std::string &body, size_t piece) {
  ChunkStream stream;
  Outcome out{ChunkStream::Result::more, ""};
  for (size_t at = 0; at < body.size() && out.result == ChunkStream::Result::more; at += piece)
    out.result = stream.feed(body.data() + at, std::min(piece, body.size() - at), [&](const char *d, size_t n) {
      out.data.append(d, n);
      return true;
    });
  return out;
}

TEST(ChunkStream, EverySplitDecodesAlike) {
  using R = ChunkStream::Result;
  struct Case { std::string body; R result; std::string data; } cases[] = {
      {"4\r\nabcd\r\n5;ext=1\r\nefghi\r\n0\r\n\r\n", R::done, "abcdefghi"},
      {"\r\n 1a \r\n" + std::string(26, 'z') + "\r\n0\r\nTrailer: x\r\n\r\nignored", R::done, std::string(26, 'z')},
      {"4\r\nabcd\r\n5\r\nef", R::more, "abcdef"},              // cut inside a chunk: what came is passed on
      {"4\r\nabcd\r\nzz\r\n", R::malformed, "abcd"},
      {"-1\r\nx", R::malformed, ""},
      {"fffffffff\r\nx", R::malformed, ""},                      // more digits than a size can have
      {"7fffffff\r\nx", R::malformed, ""},                       // beyond what a body may hold
      {"4;" + std::string(5000, 'e') + "\r\nabcd", R::malformed, ""},  // a size line without end
  };
  for (const auto &c : cases)
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, c.body.size()}) {
      const Outcome out = decode(c.body, piece);
      EXPECT_EQ(out.result, c.result) << c.body.substr(0, 40) << " in pieces of " << piece;
      EXPECT_EQ(out.data, c.data) << c.body.substr(0, 40) << " in pieces of " << piece;
    }
}

TEST(ChunkStream, HugeChunkIsPassedOnAsItArrives) {
  ChunkStream stream;
  std::vector<size_t> handed;
  const auto sink = [&](const char *, size_t n) {
    handed.push_back(n);
    return true;
  };
  const std::string head = "7ffffffe\r\n";  // announces 2 GiB
  EXPECT_EQ(stream.feed(head.data(), head.size(), sink), ChunkStream::Result::more);
  const std::string piece(1000, 'x');
  for (int i = 0; i < 3; ++i) EXPECT_EQ(stream.feed(piece.data(), piece.size(), sink), ChunkStream::Result::more);
  EXPECT_EQ(handed, (std::vector<size_t>{1000, 1000, 1000}));
  // A sink that cannot take the data stops the decoder.
  EXPECT_EQ(stream.feed(piece.data(), piece.size(), [](const char *, size_t) { return false; }),
            ChunkStream::Result::sink_failed);
}

}  // namespace
