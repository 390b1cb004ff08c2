// SOCKS5 (RFC 1928) with user-name/password login (RFC 1929).
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <string>

#include "platform/write_all.h"
#include "support/net/wait.h"
#include "support/proxy/proxy_layer.h"

namespace korvane::proxy {

// The three reply judges, formatting their messages through the caller's runtime.
int judge_initial(const unsigned char *reply, int length, char *err, size_t errlen, const CRuntime &rt) {
  // A reply here is a version byte and the chosen method. 0 asks the reader for more bytes.
  if (length < 2) return 0;
  if (length > 2) {
    rt.format(err, errlen, "Too many bytes to initial packet response");
    return -1;
  }
  // Method 0x00 (no login) gives 1. Method 0x02 (user name/password) gives 2, which negotiate
  // takes as the cue to log in.
  if (reply[1] == 0x00) return 1;
  if (reply[1] == 0x02) return 2;
  rt.format(err, errlen, "Invalid authentication type");
  return -1;
}

// The RFC 1929 reply is a version byte and a status byte, where status 0x00 means success.
int judge_auth(const unsigned char *reply, int length, char *err, size_t errlen, const CRuntime &rt) {
  if (length < 2) return 0;
  if (length > 2) {
    rt.format(err, errlen, "Too many bytes to auth packet response");
    return -1;
  }
  if (reply[1] == 0x00) return 1;
  rt.format(err, errlen, "Authentication failed with error 0x%02x", reply[1]);
  return -1;
}

// A connect reply is version, status, reserved byte, address type, address and two port bytes.
int judge_connect(const unsigned char *reply, int length, char *err, size_t errlen, const CRuntime &rt) {
  static const char *const kFailures[] = {
      "0x01: General SOCKS server failure", "0x02: Connection not allowed by ruleset", "0x03: Network unreachable",
      "0x04: Host unreachable",            "0x05: Connection refused",               "0x06: TTL expired",
      "0x07: Command not supported",       "0x08: Address type not supported"};
  // Seven bytes cover the shortest prefix and include reply[4], the domain length, before it is
  // read.
  if (length < 7) return 0;
  // A failure status is reported as soon as it arrives. For example, 0x05 indexes kFailures[4],
  // "Connection refused".
  if (reply[1] != 0x00) {
    if (reply[1] <= 0x08)
      rt.format(err, errlen, "%s", kFailures[reply[1] - 1]);
    else
      rt.format(err, errlen, "0x%02x: Unknown failure", reply[1]);
    return -1;
  }
  int complete;
  // An IPv4 reply is 4 header + 4 address + 2 port = 10 bytes. A domain reply is 4 + 1 length byte
  // + name + 2, so a 9-byte name gives 16. Any other address type is refused.
  if (reply[3] == 0x01)
    complete = 10;
  else if (reply[3] == 0x03)
    complete = 7 + reply[4];
  else {
    rt.format(err, errlen, "unrecognized address type in connect reply");
    return -1;
  }
  if (length < complete) return 0;
  if (length > complete) {
    rt.format(err, errlen, "Too many bytes in Proxy connect response");
    return -1;
  }
  return 1;
}

namespace {

// A reply judge bound to the runtime that formats its messages.
SocksJudge bind(int (*judge)(const unsigned char *, int, char *, size_t, const CRuntime &), const CRuntime &rt) {
  // The judge captures rt by reference, so it must not outlive the runtime. That holds because
  // negotiate uses each judge only within its own call.
  return [judge, &rt](const unsigned char *reply, int length, char *err, size_t errlen) {
    return judge(reply, length, err, errlen, rt);
  };
}

// The SOCKS5 steps; false with err set. The caller closes the socket.
bool negotiate(int fd, const zuvuv_proxy_config *config, const char *host, int port, char *err, size_t errlen,
               const CRuntime &rt) {
  const int limit = config->timeout;
  // Greeting: version 5, two methods offered, no authentication and user name/password.
  if (!send_all(fd, std::string("\x05\x02\x00\x02", 4))) {
    rt.format(err, errlen, "Failed to write data to proxy");
    return false;
  }
  const int method = socks5_readresponse(fd, 5, limit, bind(judge_initial, rt), err, errlen, rt);
  // Both 0 and -1 from the reader mean failure, with err already set.
  if (method <= 0) return false;
  if (method == 2) {
    // Missing credentials are sent as empty strings.
    const std::string user = config->user ? config->user : "";
    const std::string password = config->password ? config->password : "";
    // One length byte each: longer texts are refused, never cut.
    if (user.size() > 255 || password.size() > 255) {
      rt.format(err, errlen, "Proxy user name or password too long (255 bytes at most)");
      return false;
    }
    // The login packet is subnegotiation version 1, then the length-prefixed user and the
    // length-prefixed password.
    std::string login = "\x01";
    login += static_cast<char>(user.size());
    login += user;
    login += static_cast<char>(password.size());
    login += password;
    if (!send_all(fd, login)) {
      rt.format(err, errlen, "Failed to write data to proxy");
      return false;
    }
    // The login reply starts with version 1, not 5.
    if (socks5_readresponse(fd, 1, limit, bind(judge_auth, rt), err, errlen, rt) <= 0) return false;
  }
  // The request starts with version 5, command CONNECT and a reserved zero byte.
  std::string request("\x05\x01\x00", 3);
  const in_addr_t address = ::inet_addr(host);
  // inet_addr returns network order, so its four bytes are copied as they lie. Any other name is
  // sent as a domain for the proxy to resolve.
  if (address != INADDR_NONE) {
    request += '\x01';
    request.append(reinterpret_cast<const char *>(&address), 4);
  } else {
    const std::string name = host;
    if (name.size() > 255) {
      rt.format(err, errlen, "Destination name too long for SOCKS5 (255 bytes at most)");
      return false;
    }
    request += '\x03';
    request += static_cast<char>(name.size());
    request += name;
  }
  // The port goes big-endian: 443 becomes 0x01 0xBB.
  request += static_cast<char>((port >> 8) & 0xff);
  request += static_cast<char>(port & 0xff);
  if (!send_all(fd, request)) {
    rt.format(err, errlen, "Failed to write data to proxy");
    return false;
  }
  return socks5_readresponse(fd, 5, limit, bind(judge_connect, rt), err, errlen, rt) > 0;
}

}  // namespace

int socks5_negotiate(int fd, const zuvuv_proxy_config *config, const char *host, int port, char *err, size_t errlen,
                     const CRuntime &rt) {
  return negotiate(fd, config, host, port, err, errlen, rt) ? 1 : 0;
}

// Returns the judge's positive result, or -1 on timeout. It returns 0 on a lost connection, a
// wrong version byte or a judge error. Every failure writes err.
int socks5_readresponse(int fd, int version, int seconds, const SocksJudge &callback, char *err, size_t errlen,
                        const CRuntime &rt) {
  const time_t start = std::time(nullptr);
  // 300 bytes exceed the longest accepted reply, a domain reply of 7 + 255 = 262 bytes.
  unsigned char reply[300];
  int length = 0;
  for (;;) {
    if (net::wait_for(fd, POLLIN, 20)) {
      // A full buffer is reported as a lost connection rather than read past.
      if (length == static_cast<int>(sizeof reply) || rt.read_fn(fd, reply + length, 1) != 1) {
        rt.format(err, errlen, "Lost connection to proxy");
        return 0;
      }
      ++length;
      // reply[0] is rechecked after each byte, but only the first byte can change it.
      if (reply[0] != version) {
        rt.format(err, errlen, "Invalid socks5 response");
        return 0;
      }
      const int answer = callback(reply, length, err, errlen);
      if (answer < 0) return 0;
      if (answer > 0) return answer;
    }
    // The time check runs after every wait, so a silent proxy ends the call once seconds have
    // passed.
    const int spent = static_cast<int>(std::time(nullptr) - start);
    if (spent > seconds) {
      rt.format(err, errlen, "Timeout Proxy Negotiation (%d secs)", spent);
      return -1;
    }
  }
}

}  // namespace korvane::proxy

extern "C" {

// These C entry points format their messages through the system runtime.
int zuvuv_socks5_callback_initial(const unsigned char *reply, int length, char *err, size_t errlen) {
  return korvane::proxy::judge_initial(reply, length, err, errlen, korvane::system_runtime());
}

int zuvuv_socks5_callback_auth(const unsigned char *reply, int length, char *err, size_t errlen) {
  return korvane::proxy::judge_auth(reply, length, err, errlen, korvane::system_runtime());
}

int zuvuv_socks5_callback_connect(const unsigned char *reply, int length, char *err, size_t errlen) {
  return korvane::proxy::judge_connect(reply, length, err, errlen, korvane::system_runtime());
}

}  // extern "C"
