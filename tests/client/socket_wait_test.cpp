// The client's readiness checks work for any descriptor number: a process
// with many files open gets sockets above FD_SETSIZE, where a select-based
// wait never reported data and every connection timed out.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "korvane_client.h"

namespace {

TEST(SocketWait, ReadinessAboveFdSetSize) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const int high = FD_SETSIZE + 100;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= static_cast<rlim_t>(high))
    GTEST_SKIP() << "descriptors are limited to " << limit.rlim_max;
  const rlimit saved = limit;
  limit.rlim_cur = high + 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_EQ(::dup2(pair[0], high), high);
  ::close(pair[0]);

  EXPECT_EQ(K_CheckRead_select(high, 20000), 0);  // nothing yet: waits, then no
  EXPECT_EQ(K_CheckWrite_select(high, 0), 1);
  ASSERT_EQ(::write(pair[1], "x", 1), 1);
  EXPECT_EQ(K_CheckRead_select(high, 20000), 1);
  EXPECT_EQ(K_CheckRead_select(high, 2000000), 1);  // a wait of more than a second is taken as given

  ::close(high);
  ::close(pair[1]);
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
