// The full six-second PING limit, with nothing shortened.
#include <chrono>

#include "peer_fixture.h"

// Nothing is shortened here, so the default six-second PING limit applies.
TEST_F(PeerTest, SilentServerFailsAfterSixSeconds) {
  korvane::peer::Script s;
  s.ping = korvane::peer::Script::Ping::Never;
  start(false, s);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(K_Connect(&conn_), 0);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(error(),
            "Korvane did not respond to a PING request. Ensure proper port number and TALQ v2.1 or greater.");
  // The window allows for scheduling delay around the six seconds.
  EXPECT_GE(secs, 5.0);
  EXPECT_LT(secs, 7.5);
}
