// A payment server of our own for tests: frames STX id FS body ETX over TCP or
// TLS on a loopback ephemeral port, records what it received, answers PING and
// requests, and can be scripted to misbehave.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::peer {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Request {
  uint64_t id = 0;
  std::string id_text;  // the digits as they came
  std::string body;     // byte for byte
  Pairs pairs;          // decoded key/value body
  bool ping = false;
};

struct Script {
  enum class Ping { Answer, Late, Never };
  Ping ping = Ping::Answer;
  int ping_delay_ms = 0;            // for Late
  bool split_frames = false;        // write each answer one byte at a time
  bool merge_frames = false;        // hold an answer and send it with the next one
  std::string junk_before;          // written before each answer
  bool frame_without_fs = false;    // a complete frame without FS before each answer
  bool unknown_id = false;          // an answer for an id never sent before each answer
  bool close_mid_request = false;   // close the connection when a request (not PING) arrives
  bool silent_requests = false;     // read requests (not PING) but never answer them
  int cut_answer_at = -1;           // >= 0: write that many bytes of an answer (not PING), then close
  bool stall_tls_handshake = false; // accept TCP, never complete the TLS handshake
  // Body of the answer to a request (not PING); default "code=SUCCESS\r\n".
  std::function<std::string(const Request &)> respond;
};

struct Options {
  bool tls = false;
  std::string cert_file, key_file;  // PEM, for TLS
  Script script;
};

class PaymentPeer {
 public:
  explicit PaymentPeer(Options options);
  ~PaymentPeer();
  PaymentPeer(const PaymentPeer &) = delete;
  PaymentPeer &operator=(const PaymentPeer &) = delete;

  uint16_t port() const;
  std::vector<Request> received() const;
  std::string raw_received() const;  // every byte read, all connections
  int connections() const;           // accepted so far
  void set_script(Script script);
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// STX id FS body ETX.
std::string frame(uint64_t id, std::string_view body);
// Key/value lines with the client's quoting undone.
Pairs decode_body(std::string_view body);

struct TestPki {
  std::string ca_file;           // the test CA
  std::string cert_file, key_file;        // server, signed by the CA, for localhost and 127.0.0.1
  std::string self_cert_file, self_key_file;  // self-signed, for localhost
};
// Writes a fresh CA, a server certificate and a self-signed one into `dir`.
TestPki make_test_pki(const std::string &dir);

}  // namespace korvane::peer
