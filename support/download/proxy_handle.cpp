// The download client's proxy handle and its direct-or-tunnelled connect.
#include <arpa/inet.h>
#include <strings.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/time_limits.h"
#include "platform/unique_fd.h"
#include "zuvuv.h"

extern "C" {

zuvuv_proxy_t zuvuv_proxy_new(void) {
  auto *config = static_cast<zuvuv_proxy_config *>(std::malloc(sizeof(zuvuv_proxy_config)));
  if (config) zuvuv_proxy_config_init(config);
  return config;
}

int zuvuv_proxy_free(zuvuv_proxy_t handle) {
  if (handle) {
    zuvuv_proxy_config_free(handle);
    std::free(handle);
  }
  return 0;
}

int zuvuv_proxy_host(zuvuv_proxy_t handle, const char *host, int port, int type) {
  if (!handle || !host || port == 0 || (type != 1 && type != 2)) return 0;
  return zuvuv_proxy_config_host(handle, host, port, type);
}

int zuvuv_proxy_user(zuvuv_proxy_t handle, const char *user, const char *password) {
  if (!handle || !user || !password) return 0;
  return zuvuv_proxy_config_user(handle, user, password);
}

int zuvuv_proxy_timeout(zuvuv_proxy_t handle, int seconds) {
  return handle ? zuvuv_proxy_config_timeout(handle, seconds) : 0;
}

int zuvuv_proxy_noproxy(zuvuv_proxy_t handle, const char *list, char *err, size_t errlen) {
  if (!handle || !list) return 0;
  char scratch[255];
  if (!err) {
    err = scratch;
    errlen = sizeof scratch;
  }
  return zuvuv_proxy_config_noproxy(handle, list, err, errlen);
}

int zuvuv_ip_connect(const zuvuv_proxy_config *config, const char *host, int port, char *err, size_t errlen) {
  if (zuvuv_proxy_tunnel_check(config, host, port)) return zuvuv_proxy_tunnel_connect(config, host, port, err, errlen);
  void *address = nullptr;
  in_addr ip{};
  if (host && zuvuv_proxy_ghbn(host, &address, err, errlen) >= 0) {
    std::memcpy(&ip, address, 4);
    std::free(address);
  } else if (host && ::strcasecmp(host, "localhost") == 0) {
    ip.s_addr = htonl(INADDR_LOOPBACK);
  } else {
    std::snprintf(err, errlen, "DNS Lookup Failed: %s", "");
    return -1;
  }
  korvane::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    std::snprintf(err, errlen, "socket() failed, could not get fd: %s", std::strerror(errno));
    return -1;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr = ip;
  if (!zuvuv_proxy_connect_nonblock(fd.get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr,
                                    korvane::time_limits().connect_seconds, err, errlen))
    return -1;
  return fd.release();
}

}  // extern "C"
