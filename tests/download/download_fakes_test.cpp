// Download edge cases no real server produces, against scripted fakes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/time_limits.h"
#include "support/download/download.h"
#include "support/download/url_parts.h"
#include "tests/download/download_helpers.h"
#include "tests/download/fake_server.h"
#include "tests/fixtures/servers.h"
#include "tests/fixtures/reserved_disk.h"
#include "tests/fixtures/small_disk.h"

namespace korvane::test {
namespace {

const std::string kBody = pattern(5000);

std::string ok_head(size_t length) { return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n"; }

TEST(DownloadFakes, BodiesFramedEveryWay) {
  struct Case { const char *name; std::function<void(int)> answer; } cases[] = {
      {"chunks split across reads", [](int fd) {
         FakeServer::send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
         const std::string body = "1000\r\n" + kBody.substr(0, 4096) + "\r\n388;x=y\r\n" + kBody.substr(4096) + "\r\n0\r\n\r\n";
         for (size_t i = 0; i < body.size(); i += 1000) {
           FakeServer::send(fd, body.substr(i, 1000));
           std::this_thread::sleep_for(std::chrono::milliseconds(5));
         }
       }},
      {"100 first", [](int fd) { FakeServer::send(fd, "HTTP/1.1 100 Continue\r\n\r\n" + ok_head(kBody.size()) + kBody); }},
      {"no length, no chunks: to the end", [](int fd) {
         FakeServer::send(fd, "HTTP/1.0 200 OK\r\n\r\n" + kBody.substr(0, 10));
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
         FakeServer::send(fd, kBody.substr(10));
       }},
      {"more than announced", [](int fd) { FakeServer::send(fd, ok_head(kBody.size()) + kBody + "TRAILING"); }},
  };
  for (const auto &c : cases) {
    TempDir out;
    FakeServer server([&](int fd, int) {
      auto &self = server;
      self.read_head(fd);
      c.answer(fd);
    });
    const Result r = get_file(nullptr, server.url("/f.bin"), out.path());
    EXPECT_EQ(r.ok, 1) << c.name << ": " << r.err;
    EXPECT_EQ(read_all(out.file("f.bin")), kBody) << c.name;
  }
}

// Resident memory in KiB: the peak since the last reset (VmHWM) or now (VmRSS).
long status_kib(const char *key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

// One announced chunk far larger than any buffer goes to the file as it
// arrives: the download succeeds and memory does not grow with the chunk.
TEST(DownloadFakes, HugeChunkStreamsInBoundedMemory) {
  constexpr size_t kMiB = 1 << 20, kChunkMiB = 80;
  const std::string block = pattern(kMiB);
  TempDir out;
  FakeServer server([&](int fd, int) {
    server.read_head(fd);
    char size_line[32];
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", kChunkMiB * kMiB);
    FakeServer::send(fd, std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") + size_line);
    for (size_t i = 0; i < kChunkMiB; ++i) FakeServer::send(fd, block);
    FakeServer::send(fd, "\r\n0\r\n\r\n");
  });
  {  // start the peak afresh (writing 5 resets VmHWM)
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
  }
  const long before = status_kib("VmRSS:");
  const Result r = get_file(nullptr, server.url("/big.bin"), out.path());
  const long peak = status_kib("VmHWM:");
  ASSERT_EQ(r.ok, 1) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat(out.file("big.bin").c_str(), &st), 0);
  EXPECT_EQ(static_cast<size_t>(st.st_size), kChunkMiB * kMiB);
  std::ifstream in(out.file("big.bin"), std::ios::binary);
  std::string last(kMiB, '\0');
  in.seekg(static_cast<std::streamoff>((kChunkMiB - 1) * kMiB));
  in.read(last.data(), static_cast<std::streamsize>(kMiB));
  EXPECT_TRUE(last == block);
  if (before > 0 && peak > 0) EXPECT_LT(peak - before, 24 * 1024) << "KiB grown while an 80 MiB chunk arrived";
}

// A caller-given file name holds whichever mirror delivers: the second mirror
// resumes the first one's bytes in that file, and no file is named after a URL.
TEST(DownloadFakes, CallerNamesTheFileForEveryMirror) {
  TempDir out;
  FakeServer breaks([&](int fd, int) {
    breaks.read_head(fd);
    FakeServer::send(fd, ok_head(kBody.size()) + kBody.substr(0, 1000));
  });
  FakeServer serves([&](int fd, int) {
    const std::string head = serves.read_head(fd);
    const bool resumed = head.find("Range: bytes=1000-\r\n") != std::string::npos;
    FakeServer::send(fd, resumed ? "HTTP/1.1 206 Partial\r\nContent-Length: " + std::to_string(kBody.size() - 1000) +
                                       "\r\n\r\n" + kBody.substr(1000)
                                 : ok_head(kBody.size()) + kBody);
  });
  const std::string first = breaks.url("/a/first-name.bin"), second = serves.url("/b/other.bin");
  char *urls[] = {const_cast<char *>(first.c_str()), const_cast<char *>(second.c_str())};
  char err[256] = "";
  ASSERT_EQ(download::get(nullptr, urls, 2, out.path().c_str(), "archive.bin", nullptr, nullptr, err, sizeof err), 1)
      << err;
  EXPECT_EQ(read_all(out.file("archive.bin")), kBody);
  EXPECT_FALSE(exists(out.file("first-name.bin")));
  EXPECT_FALSE(exists(out.file("other.bin")));
  EXPECT_NE(serves.requests().at(0).find("Range: bytes=1000-"), std::string::npos);

  for (const char *bad : {"../escape.bin", "sub/x.bin", ".", "..", "line\nbreak.bin"}) {
    const int ok = download::get_file(nullptr, second.c_str(), out.path().c_str(), bad, nullptr, nullptr, err, sizeof err);
    EXPECT_EQ(ok, 0) << bad;
    EXPECT_EQ(std::string(err), std::string("invalid filename: '") + bad + "'");
  }
  EXPECT_FALSE(exists(out.file("../escape.bin")));
}

// Each is an error, and the empty file the download made goes.
TEST(DownloadFakes, MalformedFramingIsAnError) {
  struct Case { std::string answer, err; } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc", "http error: invalid Content-Length: -5"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-10\r\nabc", "http error: invalid chunk size"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffff\r\nabc", "http error: invalid chunk size"},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "http error: 404: Not Found"},
      {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=x\r\nContent-Length: 0\r\n\r\n",
       "http error: 407: Proxy Authentication Required"},  // answered only on a connection to an HTTP proxy
  };
  for (const auto &c : cases) {
    TempDir out;
    FakeServer server([&](int fd, int) {
      server.read_head(fd);
      FakeServer::send(fd, c.answer);
    });
    const Result r = get_file(nullptr, server.url("/f.bin"), out.path());
    EXPECT_EQ(r.ok, 0) << c.answer;
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(exists(out.file("f.bin"))) << "an empty file stays: " << c.answer;
  }
}

TEST(DownloadFakes, RangeAnsweredWith200RewritesTheFile) {
  TempDir out;
  write_file(out.file("f.bin"), "stale partial bytes");
  FakeServer server([&](int fd, int) {
    server.read_head(fd);
    FakeServer::send(fd, ok_head(kBody.size()) + kBody);
  });
  const Result r = get_file(nullptr, server.url("/f.bin"), out.path());
  ASSERT_EQ(r.ok, 1) << r.err;
  EXPECT_EQ(read_all(out.file("f.bin")), kBody);
  const std::string request = server.requests().at(0);
  EXPECT_EQ(request.rfind("GET http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Range: bytes=19-\r\nUser-Agent: korvane-test\r\nConnection: Keep-Alive\r\n\r\n", 0),
            0u)
      << request;
}

TEST(DownloadFakes, FiveRedirectsAreFollowedNotSix) {
  for (int redirects : {5, 6}) {
    TempDir out;
    FakeServer server([&](int fd, int index) {
      server.read_head(fd);
      if (index < redirects)
        FakeServer::send(fd, "HTTP/1.1 302 Found\r\nLocation: /hop" + std::to_string(index) + "\r\nContent-Length: 0\r\n\r\n");
      else
        FakeServer::send(fd, ok_head(kBody.size()) + kBody);
    });
    const Result r = get_file(nullptr, server.url("/f.bin"), out.path());
    if (redirects == 5) {
      EXPECT_EQ(r.ok, 1) << r.err;
      EXPECT_EQ(read_all(out.file("f.bin")), kBody);
      EXPECT_NE(server.requests().back().find("/hop4 HTTP/1.1"), std::string::npos);
    } else {
      EXPECT_EQ(r.ok, 0);
      EXPECT_EQ(r.err, "maximum http redirects reached (5)");
    }
  }
}

// Where a Location leads from https://mirror.test:8443/pub/f.bin?sig=1.
TEST(DownloadFakes, RedirectLocationsResolveAgainstTheCurrentOrigin) {
  const download::Origin from{true, "mirror.test", 8443, "/pub/f.bin?sig=1"};
  struct Case {
    const char *location;
    bool valid;
    download::Origin to;
  } cases[] = {
      {"http://other.test:8080/x/f.bin", true, {false, "other.test", 8080, "/x/f.bin"}},
      {"http://other.test/f.bin", true, {false, "other.test", 80, "/f.bin"}},
      {"HTTPS://other.test", true, {true, "other.test", 443, "/"}},
      {"https://other.test:?q=1#frag", true, {true, "other.test", 443, "/?q=1"}},
      {"//other.test:9000/f.bin", true, {true, "other.test", 9000, "/f.bin"}},
      {"/elsewhere/f.bin?b=2", true, {true, "mirror.test", 8443, "/elsewhere/f.bin?b=2"}},
      {"next.bin", true, {true, "mirror.test", 8443, "/pub/next.bin"}},
      {"?sig=2", true, {true, "mirror.test", 8443, "/pub/f.bin?sig=2"}},
      {"ftp://other.test/f.bin", false, {}},
      {"javascript:alert(1)", false, {}},
      {"http://:80/f.bin", false, {}},
      {"http://user:pw@other.test/f.bin", false, {}},
      {"http://user@other.test/f.bin", false, {}},
      {"http://other.test:0/f.bin", false, {}},
      {"http://other.test:65536/f.bin", false, {}},
      {"http://other.test:80x/f.bin", false, {}},
  };
  for (const auto &c : cases) {
    const auto to = download::follow_location(from, c.location);
    ASSERT_EQ(to.has_value(), c.valid) << c.location;
    if (!to) continue;
    EXPECT_EQ(to->https, c.to.https) << c.location;
    EXPECT_EQ(to->host, c.to.host) << c.location;
    EXPECT_EQ(to->port, c.to.port) << c.location;
    EXPECT_EQ(to->path, c.to.path) << c.location;
  }
}

TEST(DownloadFakes, StallEndsWithTheTimeOut) {
  const int saved = time_limits().idle_seconds;
  time_limits().idle_seconds = 1;
  TempDir out;
  FakeServer server([&](int fd, int) {
    server.read_head(fd);
    FakeServer::send(fd, ok_head(kBody.size()) + kBody.substr(0, 100));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  });
  const Result r = get_file(nullptr, server.url("/f.bin"), out.path());
  time_limits().idle_seconds = saved;
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.err, "timeout while reading (> 1 secs with no data)");
  EXPECT_EQ(read_all(out.file("f.bin")), kBody.substr(0, 100));  // kept for the next attempt
}

TEST(DownloadFakes, HttpProxyGetsOneAnswerTo407) {
  for (bool second_407 : {false, true}) {
    TempDir out;
    FakeServer proxy([&](int fd, int) {
      for (int round = 0; round < 2; ++round) {
        proxy.read_head(fd);
        if (round == 0 || second_407)
          FakeServer::send(fd, "HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic realm=\"p\"\r\nContent-Length: 3\r\n\r\nno!");
        else
          FakeServer::send(fd, ok_head(kBody.size()) + kBody);
      }
    });
    ProxyHandle handle;
    zuvuv_proxy_host(handle.h, "127.0.0.1", proxy.port(), 1);
    zuvuv_proxy_user(handle.h, "u", "p");
    const Result r = get_file(handle.h, "http://origin.test:8080/f.bin", out.path());
    const auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 2u);  // the same connection carries the second request
    EXPECT_EQ(requests[0].rfind("GET http://origin.test:8080/f.bin HTTP/1.1\r\nHost: origin.test\r\n", 0), 0u);
    EXPECT_EQ(requests[0].find("Proxy-Authorization"), std::string::npos);
    EXPECT_NE(requests[1].find("Proxy-Authorization: Basic dTpw\r\n"), std::string::npos);
    if (second_407) {
      EXPECT_EQ(r.ok, 0);
      EXPECT_EQ(r.err, "proxy authentication failed");
    } else {
      EXPECT_EQ(r.ok, 1) << r.err;
      EXPECT_EQ(read_all(out.file("f.bin")), kBody);
    }
  }
}

TEST(DownloadFakes, Socks5Failures) {
  struct Case { std::string method_reply, connect_reply, err; } cases[] = {
      {std::string("\x05\xff", 2), "", "Invalid authentication type"},
      {std::string("\x05\x00", 2), std::string("\x05\x05\x00\x01\0\0\0\0\0\0", 10), "0x05: Connection refused"},
      {std::string("\x05\x00", 2), std::string("\x05\x99\x00\x01\0\0\0\0\0\0", 10), "0x99: Unknown failure"},
      {std::string("\x05\x00", 2), std::string("\x05\x00\x00\x07\0\0\0\0\0\0", 10),
       "unrecognized address type in connect reply"},
      {std::string("\x04\x00", 2), "", "Invalid socks5 response"},
  };
  for (const auto &c : cases) {
    std::string request;
    FakeServer socks([&](int fd, int) {
      char greeting[4];
      (void)!::read(fd, greeting, 4);
      FakeServer::send(fd, c.method_reply);
      if (c.connect_reply.empty()) return;
      char buf[64];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) request.assign(buf, static_cast<size_t>(n));
      FakeServer::send(fd, c.connect_reply);
    });
    ProxyHandle handle;
    zuvuv_proxy_host(handle.h, "127.0.0.1", socks.port(), 2);
    char err[256] = "";
    EXPECT_EQ(zuvuv_proxy_tunnel_connect(handle.h, "10.1.2.3", 443, err, sizeof err), -1);
    EXPECT_EQ(std::string(err), c.err);
    if (!c.connect_reply.empty()) {  // a dotted destination goes as address type 01
      EXPECT_EQ(request, std::string("\x05\x01\x00\x01\x0a\x01\x02\x03\x01\xbb", 10));
    }
  }
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

// Writes to a client that may have gone; false once it has.
bool send_while_read(int fd, const std::string &bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// A mirror that keeps the connection busy with a trickle never trips the
// idle limit; the low-speed limit ends it. One that is merely slow passes.
TEST(DownloadFakes, TricklingMirrorEndsWithTheLowSpeedLimit) {
  const TimeLimits saved = time_limits();
  time_limits().low_speed_seconds = 1;
  struct Case {
    const char *name;
    size_t piece;   // bytes sent every 100 ms
    int ok;
  } cases[] = {{"a byte at a time", 1, 0}, {"slow but enough", 400, 1}};
  for (const auto &c : cases) {
    TempDir out;
    FakeServer server([&](int fd, int) {
      server.read_head(fd);
      FakeServer::send(fd, ok_head(kBody.size()));
      for (size_t at = 0; at < kBody.size() && send_while_read(fd, kBody.substr(at, c.piece)); at += c.piece)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    const auto start = std::chrono::steady_clock::now();
    const Result r = get_file(nullptr, server.url("/f.bin"), out.path());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.ok, c.ok) << c.name << ": " << r.err;
    if (!c.ok) {
      EXPECT_EQ(r.err, "timeout while reading (< 1024 bytes in 1 secs)");
      EXPECT_LT(took, std::chrono::seconds(3)) << c.name;
      EXPECT_TRUE(exists(out.file("f.bin")));  // kept for the next attempt
    }
  }
  time_limits() = saved;
}

// What a download leaves on a small disk. An announced length beyond the free
// space is refused before a byte is written; a body without a length that
// would fill the disk stops at the room left and is removed, saying what it
// had received and the room the folder had; one whose announced length fit,
// when the disk fills meanwhile, is kept for a resume once it holds bytes.
constexpr const char *kNoRoom = "not enough free space in DISK: the download needs more than the ";

TEST(DownloadFakes, FullDiskLeavesOnlyWhatCanBeResumed) {
  const std::string block = pattern(64 * 1024);
  struct Case {
    const char *name;
    std::string kept;  // the partial file before the download
    std::string head;
    int fill_after;        // another writer fills the disk once the head and this many
                           // blocks are out (-1: never)
    std::string err, end;  // how the message begins and ends; DISK stands for the folder
    bool file_left;
  } cases[] = {
      {"huge length", "", ok_head(1000000000000), -1,
       "not enough free space in DISK: 1000000000000 bytes needed, ", " bytes free", false},
      {"huge length after kept bytes", "kept", "HTTP/1.1 206 Partial\r\nContent-Length: 1000000000000\r\n\r\n",
       -1, "not enough free space in DISK: 1000000000000 bytes needed, ", " bytes free", true},
      {"chunked", "", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", -1, "not enough free space in DISK: ",
       " bytes free; the partial file DISK/f.bin is removed", false},
      // The room is looked at again only after a while: the write finds the
      // disk full first.
      {"announced, then the disk fills", "", ok_head(200 * 1024), 1,
       "could not write to file: No space left on device; the partial file DISK/f.bin stays for resuming", "", true},
      {"announced, the disk full before a byte", "", ok_head(200 * 1024), 0, kNoRoom,
       " bytes free; the partial file DISK/f.bin is removed", false},
  };
  for (const auto &c : cases) {
    TempDir out;
    const std::string disk = out.file("small");
    SmallDisk small(disk, 256 * 1024);
    if (!small.mounted()) GTEST_SKIP() << small.why();
    if (!c.kept.empty()) write_file(disk + "/f.bin", c.kept);
    const bool chunked = c.head.find("chunked") != std::string::npos;
    FakeServer server([&](int fd, int) {
      server.read_head(fd);
      FakeServer::send(fd, c.head);
      for (int i = 0; i < c.fill_after; ++i) send_while_read(fd, block);
      if (c.fill_after >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::ofstream filler(disk + "/filler", std::ios::binary);
        for (int i = 0; i < 8; ++i) filler << block;
      }
      for (int i = 0; i < 16; ++i) {
        const std::string piece = chunked ? "10000\r\n" + block + "\r\n" : block;
        if (!send_while_read(fd, piece)) break;
      }
    });
    const Result r = get_file(nullptr, server.url("/f.bin"), disk);
    std::string err = c.err, end = c.end;
    err.replace(err.find("DISK"), 4, disk);
    if (end.find("DISK") != std::string::npos) end.replace(end.find("DISK"), 4, disk);
    EXPECT_EQ(r.ok, 0) << c.name;
    EXPECT_EQ(r.err.substr(0, err.size()), err) << c.name;
    EXPECT_TRUE(r.err.ends_with(end)) << c.name << ": " << r.err;
    EXPECT_EQ(exists(disk + "/f.bin"), c.file_left) << c.name;
    if (!c.kept.empty()) {
      EXPECT_TRUE(read_all(disk + "/f.bin") == c.kept) << c.name;
    }
    if (chunked) {
      // What it had received, about the room the empty disk had: the disk
      // was not full before the body.
      long long received = 0, had = 0;
      ASSERT_EQ(std::sscanf(r.err.c_str() + err.size(),
                            "%lld bytes received of a body without a length, and the folder had %lld bytes free",
                            &received, &had), 2) << r.err;
      EXPECT_EQ(had, 256 * 1024) << r.err;
      EXPECT_GT(received + 16384, had) << r.err;
      EXPECT_LE(received, had + 16384) << r.err;
    }
  }
}

// Run as root, a download keeps out of the blocks its file system keeps for
// root: an announced length fitted when it began, another writer leaves less
// room meanwhile, and the download stops at its next look at the room,
// keeping what it wrote for a resume.
TEST(DownloadFakes, AnnouncedLengthStopsAtTheRoomLeftWhenTheDiskFills) {
  TempDir out, image;
  const std::string disk = out.file("disk");
  ReservedDisk reserved(disk, image.path(), 16 << 20);
  if (!reserved.mounted()) GTEST_SKIP() << reserved.why();
  const auto available = [&] {
    struct statvfs fs {};
    ::statvfs(disk.c_str(), &fs);
    return static_cast<long long>(fs.f_bavail * fs.f_frsize);
  };
  const std::string block = pattern(64 * 1024);
  const long long length = available() - 1024 * 1024;
  FakeServer server([&](int fd, int) {
    server.read_head(fd);
    FakeServer::send(fd, ok_head(static_cast<size_t>(length)));
    for (int i = 0; i < 2; ++i) send_while_read(fd, block);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // All but 256 KiB of what ordinary users may still use.
    const int filler = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ::posix_fallocate(filler, 0, available() - 256 * 1024);
    ::close(filler);
    for (long long sent = 2 * 64 * 1024; sent < length && send_while_read(fd, block); sent += 64 * 1024) {
    }
  });
  FreeBlocksWatch watch(disk);
  const Result r = get_file(nullptr, server.url("/f.bin"), disk);
  const unsigned long long lowest = watch.stop();
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.err.rfind("not enough free space in " + disk + ": the download needs more than the ", 0), 0u) << r.err;
  EXPECT_TRUE(r.err.ends_with(" bytes free; the partial file " + disk + "/f.bin stays for resuming")) << r.err;
  const size_t kept = read_all(disk + "/f.bin").size();
  EXPECT_GE(kept, 2u * 64 * 1024);
  EXPECT_LT(kept, static_cast<size_t>(length));
  // The room is looked at again after at most 1 MiB: what another writer
  // took meanwhile may cost that much of the blocks kept for root, no more.
  const unsigned long long mib = (1 << 20) / reserved.block_size();
  EXPECT_GE(lowest + mib, reserved.kept_blocks()) << reserved.kept_blocks() - lowest
                                                   << " blocks kept for root were taken";
}

// A name that does not resolve, the mirror's or the proxy's, is named in the
// message. The names hold a character no host name has, so the resolver
// refuses them without asking any name server.
TEST(DownloadFakes, UnresolvedNamesAreNamed) {
  struct Case {
    const char *name;
    int proxy_type;  // 0: none, 1: HTTP, 2: SOCKS5
    const char *url, *err;
  } cases[] = {
      {"mirror", 0, "http://no!such.mirror/f.bin", "DNS Lookup Failed: no!such.mirror"},
      {"HTTP proxy", 1, "http://127.0.0.1:9/f.bin", "DNS Lookup Failed: no!such.proxy"},
      {"HTTPS through an HTTP proxy", 1, "https://127.0.0.1:9/f.bin", "DNS Lookup Failed: no!such.proxy"},
      {"SOCKS5 proxy", 2, "http://127.0.0.1:9/f.bin", "DNS Lookup Failed: no!such.proxy"},
  };
  for (const auto &c : cases) {
    TempDir out;
    ProxyHandle handle;
    if (c.proxy_type) zuvuv_proxy_host(handle.h, "no!such.proxy", 3128, c.proxy_type);
    const Result r = get_file(c.proxy_type ? handle.h : nullptr, c.url, out.path());
    EXPECT_EQ(r.ok, 0) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

// A 416 to a resume that the server's total does not confirm drops the kept
// bytes and asks once more without a Range; a 416 to that is an error.
TEST(DownloadFakes, UnconfirmedRangeIsFetchedWholeOnce) {
  struct Case {
    const char *name;
    std::string first, second;  // answers to the resume and to the whole request
    int ok;
    std::string err;
  } cases[] = {
      {"no Content-Range", "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n",
       ok_head(kBody.size()) + kBody, 1, ""},
      {"a smaller total", "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */5000\r\nContent-Length: 3\r\n\r\nno!",
       ok_head(kBody.size()) + kBody, 1, ""},
      {"416 again", "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */5000\r\n\r\n",
       "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n", 0,
       "http error: 416: Range Not Satisfiable"},
  };
  for (const auto &c : cases) {
    TempDir out;
    write_file(out.file("f.bin"), pattern(6000));
    FakeServer server([&](int fd, int index) {
      server.read_head(fd);
      FakeServer::send(fd, index == 0 ? c.first : c.second);
    });
    const Result r = get_file(nullptr, server.url("/f.bin"), out.path());
    EXPECT_EQ(r.ok, c.ok) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, c.err) << c.name;
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u) << c.name;
    EXPECT_NE(requests[0].find("Range: bytes=6000-\r\n"), std::string::npos) << c.name;
    EXPECT_EQ(requests[1].find("Range:"), std::string::npos) << c.name;
    if (c.ok) {
      EXPECT_EQ(read_all(out.file("f.bin")), kBody) << c.name;
    }
  }
}

}  // namespace
}  // namespace korvane::test
