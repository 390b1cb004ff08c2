// The test peer itself: it stops promptly whatever it was scripted to do, and
// a server process a test starts later holds none of its sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "payment_peer.h"

namespace {

using korvane::peer::Options;
using korvane::peer::PaymentPeer;
using korvane::peer::Script;

// A plain client socket connected to the peer, with a two-second read limit.
int connect_to(const PaymentPeer &peer) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(peer.port());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return -1;
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

bool wait_for_connection(const PaymentPeer &peer) {
  for (int i = 0; i < 200 && peer.connections() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return peer.connections() > 0;
}

}  // namespace

TEST(PeerRobustness, StopDoesNotWaitOutALatePing) {
  Options o;
  o.script.ping = Script::Ping::Late;
  o.script.ping_delay_ms = 30000;
  PaymentPeer peer(std::move(o));
  int fd = connect_to(peer);
  ASSERT_GE(fd, 0);
  std::string ping = korvane::peer::frame(0, "PING\r\n");
  ASSERT_EQ(send(fd, ping.data(), ping.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ping.size()));
  for (int i = 0; i < 200 && peer.received().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(peer.received().size(), 1u);
  auto start = std::chrono::steady_clock::now();
  peer.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  close(fd);
}

TEST(PeerRobustness, ChildProcessesHoldNoPeerSocket) {
  PaymentPeer peer(Options{});
  int fd = connect_to(peer);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(wait_for_connection(peer));
  // A server a test starts now, as the proxy tests start squid beside the peer.
  pid_t child = -1;
  char sleep_path[] = "/bin/sleep", five[] = "5";
  char *argv[] = {sleep_path, five, nullptr};
  ASSERT_EQ(posix_spawn(&child, sleep_path, nullptr, nullptr, argv, environ), 0);
  peer.stop();
  char byte;
  ssize_t n = recv(fd, &byte, 1, 0);
  EXPECT_EQ(n, 0) << "the peer's side did not close while a child process lived";
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(fd);
}
