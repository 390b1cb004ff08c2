// The system's time limits in one table, so that tests can shorten them.
#pragma once

namespace korvane {

struct TimeLimits {
  int idle_seconds = 20;      // a download or proxy exchange that stalls
  int connect_seconds = 25;   // TCP connect of the download client
  int ping_seconds = 6;       // the payment server's answer to PING
  int account_connect_seconds = 10;  // the account server's connection
  int tls_handshake_ms = 10000;      // one TLS handshake of the client library
  // A download that receives fewer than low_speed_bytes within any
  // low_speed_seconds gives up: a mirror trickling a byte now and then
  // never trips the idle limit.
  long long low_speed_bytes = 1024;
  int low_speed_seconds = 60;
};

// The live table. Tests may assign to it; nothing else does.
TimeLimits &time_limits();

}  // namespace korvane
