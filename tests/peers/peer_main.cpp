// The payment-server test peer as a program, for end-to-end tests:
//   payment_peer [--tls CERT KEY] [--no-ping]
// prints its port on the first line and serves until standard input closes.
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "payment_peer.h"

int main(int argc, char **argv) {
  korvane::peer::Options options;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--tls") && i + 2 < argc) {
      options.tls = true;
      options.cert_file = argv[++i];
      options.key_file = argv[++i];
    } else if (!std::strcmp(argv[i], "--no-ping")) {
      options.script.ping = korvane::peer::Script::Ping::Never;
    } else {
      std::cerr << "usage: payment_peer [--tls CERT KEY] [--no-ping]\n";
      return 2;
    }
  }
  try {
    korvane::peer::PaymentPeer peer(std::move(options));
    std::cout << peer.port() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
  } catch (const std::exception &e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
