// A generated certificate serves TLS: openssl s_server presents it and
// openssl s_client, trusting only that certificate, accepts it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "installer_exports.h"
#include "tests/fixtures/server_process.h"
#include "tests/fixtures/servers.h"

namespace {

using korvane::test::TempDir;

// Reads a whole file into a string; a file that cannot be opened yields an empty string, so
// failure messages still print.
std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SelfSignedTls, ClientAcceptsTheCertificateAsItsOwnAuthority) {
  if (!korvane::test::have_program("/usr/bin/openssl")) GTEST_SKIP() << "no openssl command";
  TempDir dir;
  char *cert = nullptr, *key = nullptr;
  size_t clen = 0, klen = 0;
  // The caller owns the returned PEM buffers and frees them with free; their lengths are passed
  // back because the texts are written by length.
  ASSERT_EQ(i_gen_ssl_selfsign_cert_and_pkey("Korvane Test", "localhost", 2, 2048, &cert, &clen, &key, &klen), 1);
  ASSERT_TRUE(korvane::test::write_file(dir.file("cert.pem"), std::string(cert, clen)));
  ASSERT_TRUE(korvane::test::write_file(dir.file("key.pem"), std::string(key, klen)));
  std::free(cert);
  std::free(key);

  // One port is asked for, and the lambda builds the s_server command line from the port the
  // launcher picked, logging to server.log.
  auto started = korvane::test::launch_server(
      "/usr/bin/openssl", 1, dir.file("server.log"), [&](const std::vector<int> &ports) {
        return std::vector<std::string>{"/usr/bin/openssl", "s_server", "-accept",
                                        "127.0.0.1:" + std::to_string(ports[0]), "-cert",
                                        dir.file("cert.pem"), "-key", dir.file("key.pem"), "-quiet"};
      });
  ASSERT_TRUE(started.server) << started.why << slurp(dir.file("server.log"));

  const std::string log = dir.file("client.log");
  // The client trusts only cert.pem as its authority, and -verify_return_error makes a failed
  // check end the client with an error status, so status 0 plus the verify line below show
  // acceptance.
  int status = korvane::test::run_program(
      {"/usr/bin/openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(started.server->port()),
       "-CAfile", dir.file("cert.pem"), "-verify_return_error", "-verify_hostname", "localhost",
       "-servername", "localhost"},
      log);
  std::string out = slurp(log);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Verify return code: 0 (ok)"), std::string::npos) << out;
  // The subject line confirms the organization and common name passed to the generator ended up in
  // the certificate.
  EXPECT_NE(out.find("subject=O = Korvane Test, CN = localhost"), std::string::npos) << out;
}

}  // namespace
