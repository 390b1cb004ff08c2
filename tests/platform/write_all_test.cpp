#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/unique_fd.h"
#include "platform/write_all.h"

using korvane::UniqueFd;

// More than a pipe or socket takes at once, so the writes come back short
// and the rest must follow.
TEST(WriteAll, ShortWritesAreContinuedUntilAllIsOut) {
  const std::string data(1 << 20, 'k');
  for (bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "socket" : "pipe");
    int ends[2];
    ASSERT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : pipe(ends), 0);
    UniqueFd in(ends[0]), out(ends[1]);
    std::string got;
    std::thread reader([&] {
      char buf[4096];
      for (ssize_t n; (n = read(in.get(), buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    });
    std::size_t written = 0;
    EXPECT_TRUE(socket ? korvane::send_all(out.get(), data, &written)
                       : korvane::write_all(out.get(), data, &written));
    EXPECT_EQ(written, data.size());
    out.reset();
    reader.join();
    EXPECT_EQ(got, data);
  }
}

// A failure answers false with the system's reason, and never kills the
// process: a socket whose peer has gone is EPIPE, not SIGPIPE.
TEST(WriteAll, FailuresKeepTheirReason) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  UniqueFd gone(ends[1]);
  close(ends[0]);
  UniqueFd full(open("/dev/full", O_WRONLY | O_CLOEXEC));
  UniqueFd read_only(open("/dev/null", O_RDONLY | O_CLOEXEC));
  struct Case {
    const char *what;
    int fd;
    int err;
    bool socket;
  } cases[] = {
      {"peer gone", gone.get(), EPIPE, true},
      {"disk full", full.get(), ENOSPC, false},
      {"not open for writing", read_only.get(), EBADF, false},
      {"closed descriptor", -1, EBADF, false},
      {"a file sent to", full.get(), ENOTSOCK, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t written = 99;
    errno = 0;
    EXPECT_FALSE(c.socket ? korvane::send_all(c.fd, "abc", 3, &written)
                          : korvane::write_all(c.fd, "abc", 3, &written));
    EXPECT_EQ(errno, c.err);
    EXPECT_EQ(written, 0u);
  }
  EXPECT_TRUE(korvane::write_all(full.get(), std::string_view()));  // nothing to write
}
