// The three account-server queries against the test peer over verified TLS.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "account_fixture.h"
#include "i_gui.h"
#include "installer/account/account_queries.h"
#include "installer_account.h"
#include "installer_licenses.h"

namespace {

using korvane::peer::Pairs;
using korvane::test::answering;

// Owns one list result. count starts at -1 so a test can see whether the call wrote it, and the
// destructor passes 0 when it is not positive.
struct Rows {
  i_license_list *rows = nullptr;
  int count = -1;
  ~Rows() { i_retrieve_licenses_free(rows, count > 0 ? count : 0); }
};

// Header row naming the columns; the rows below are matched to fields by these names.
const char *kColumns =
    "id,group_id,ts,product,display_name,opsys,compname,max_release_version,max_beta_version,"
    "official_release_version,install_dep,osexts,extra\r\n";

class AccountQueries : public korvane::test::AccountServerTest {
 protected:
  // account_server() reads KORVANE_ACCOUNT_SERVER, which start() points at the test peer.
  int list(Rows &r) {
    auto s = korvane::account::account_server();
    return i_retrieve_licenses(&r.rows, &r.count, "me@example.org", "pw", s.host.c_str(), s.port,
                               err_, sizeof err_);
  }
  i_release *releases(int id, int &n) {
    auto s = korvane::account::account_server();
    return i_retrieve_productreleases("me@example.org", "pw", id, &n, s.host.c_str(), s.port, err_,
                                      sizeof err_);
  }
  char **mirrors(int major, int &n) {
    auto s = korvane::account::account_server();
    // 7 is the product id, and major, 2 and 3 form the version;
    // MirrorRequestCarriesTheVersionOnlyWhenNoneIsNegative expects "1.2.3" for major 1.
    return i_retrieve_downloadlocations("me@example.org", "pw", 7, major, 2, 3, s.host.c_str(),
                                        s.port, &n, err_, sizeof err_);
  }
};

TEST_F(AccountQueries, ProductListReadsNamedColumnsUnescapesTextAndReportsProgress) {
  std::string table = kColumns;
  // Exercises the escapes: "\c" becomes a comma, an unknown "\q" stays as it is, "\n" becomes a
  // newline and a doubled backslash becomes one backslash. Versions split into three integers, and
  // ';' separates the dependencies and the OS extensions, two of each.
  table += "5,2,1700000000,a\\cb,x\\qy,MacOSX-ppc,line\\nbreak\\\\,1.2.3,2.0.1,1.2.0,dep1;dep2,m=n;o,zz\r\n";
  // A row holding only the id, so every other cell is missing.
  table += "6\r\n";
  start(answering(table));
  Rows r;
  ASSERT_EQ(list(r), 1) << err_;
  ASSERT_EQ(r.count, 2);
  const i_license_list &a = r.rows[0];
  EXPECT_EQ(a.id, 5);
  EXPECT_EQ(a.group_id, 2);
  EXPECT_EQ(a.ts, 1700000000L);
  EXPECT_STREQ(a.product, "a,b");
  EXPECT_STREQ(a.display_name, "x\\qy");
  EXPECT_STREQ(a.compname, "line\nbreak\\");
  EXPECT_EQ((std::vector<int>(a.max_beta, a.max_beta + 3)), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ((std::vector<int>(a.official_release, a.official_release + 3)), (std::vector<int>{1, 2, 0}));
  ASSERT_NE(a.install_dep, nullptr);
  EXPECT_STREQ(a.install_dep[1], "dep2");
  EXPECT_EQ(a.osext_count, 2);
  EXPECT_EQ(a.install_state, I_STATE_OFFERED);
  // Missing cells read as 0 and NULL.
  EXPECT_EQ(r.rows[1].id, 6);
  EXPECT_EQ(r.rows[1].product, nullptr);
  EXPECT_EQ(r.rows[1].install_dep, nullptr);
  EXPECT_EQ(r.rows[1].max_release[0], 0);

  auto q = queries();
  ASSERT_EQ(q.size(), 1u);
  // The list request carries exactly these pairs and nothing else.
  EXPECT_EQ(q[0].pairs, (Pairs{{"username", "me@example.org"}, {"password", "pw"}, {"action", "clientretrlicenses"}}));
  const auto p = ui_.percents("Retrieve Licenses: ");
  // Collects the percentages of the statuses that start with the prefix.
  ASSERT_GE(p.size(), 4u);
  const auto steps = ui_.steps();
  // Fixed milestones: connect at 5, query at 20, parse at 85 as the second to last, and close at
  // 100.
  EXPECT_EQ(steps.front(), std::make_pair(std::string("Retrieve Licenses: Connecting to server"), 5));
  EXPECT_EQ(steps[1], std::make_pair(std::string("Retrieve Licenses: Querying server for licenses"), 20));
  EXPECT_EQ(steps[steps.size() - 2], std::make_pair(std::string("Retrieve Licenses: Parsing Response"), 85));
  EXPECT_EQ(steps.back(), std::make_pair(std::string("Retrieve Licenses: Closing connection"), 100));
  EXPECT_EQ(ui_.status_closes, 1);
  // Whenever a waiting status shows, it has exactly this text.
  for (const auto &t : ui_.texts("Retrieve Licenses: Waiting"))
    EXPECT_EQ(t, "Retrieve Licenses: Waiting for response...");
}

// A server that takes its time: each 20 ms turn shows the waiting text.
TEST_F(AccountQueries, SlowAnswersShowTheWaitingTextAtHalfWay) {
  korvane::peer::Script slow;
  slow.respond = [](const korvane::peer::Request &r) {
    // 150 ms spans several 20 ms turns, so the waiting text must appear more than once.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    for (const auto &[k, v] : r.pairs)
      if (k == "action" && v == "clientproductreleases") return std::string("version,is_beta\r\n1.0.0,0\r\n");
    return std::string(kColumns);
  };
  start(slow);
  Rows r;
  ASSERT_EQ(list(r), 1) << err_;
  int n = 0;
  std::free(releases(1, n));
  for (const char *text : {"Retrieve Licenses: Waiting for response...", "Retrieve Releases: Waiting for response..."}) {
    const auto p = ui_.percents(text);
    EXPECT_GE(p.size(), 3u) << text;
    // Every waiting status sits at 50 %.
    EXPECT_EQ(std::count(p.begin(), p.end(), 50), static_cast<long>(p.size())) << text;
  }
}

TEST_F(AccountQueries, EmptyProductListsAnswerOneWithoutRows) {
  // A header only, an empty body and a table without the expected columns all succeed with count 0
  // and rows null.
  for (std::string body : {std::string(kColumns), std::string(""), std::string("not,a\r\n")}) {
    start(answering(body));
    Rows r;
    EXPECT_EQ(list(r), 1) << err_;
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.rows, nullptr);
  }
}

TEST_F(AccountQueries, ReleasesInTableOrderWithMissingBetaCellsAsReleases) {
  // The third row has no is_beta cell.
  start(answering("version,is_beta\r\n2.0.0,1\r\n1.9.4,0\r\n1.9.3\r\n"));
  int n = -1;
  i_release *rel = releases(42, n);
  ASSERT_NE(rel, nullptr) << err_;
  ASSERT_EQ(n, 3);
  EXPECT_EQ((std::vector<int>{rel[0].major, rel[0].minor, rel[0].release, rel[0].is_beta}), (std::vector<int>{2, 0, 0, 1}));
  EXPECT_EQ((std::vector<int>{rel[1].major, rel[1].minor, rel[1].release, rel[1].is_beta}), (std::vector<int>{1, 9, 4, 0}));
  EXPECT_EQ(rel[2].is_beta, 0);
  std::free(rel);
  auto q = queries();
  ASSERT_EQ(q.size(), 1u);
  // The id travels as decimal text.
  EXPECT_EQ(q[0].pairs, (Pairs{{"username", "me@example.org"}, {"password", "pw"},
                               {"action", "clientproductreleases"}, {"id", "42"}}));
  EXPECT_EQ(ui_.statuses.front().second, 5);
  EXPECT_EQ(ui_.steps()[1], std::make_pair(std::string("Retrieve Releases: Querying server for product versions"), 20));
  EXPECT_EQ(ui_.statuses.back(), std::make_pair(std::string("Retrieve Releases: Closing connection"), 100));
}

TEST_F(AccountQueries, ReleaseTableWithoutRowsIsAnError) {
  // Unlike the list, the releases query treats a table with no rows as a failure.
  start(answering("version,is_beta\r\n"));
  int n = -1;
  EXPECT_EQ(releases(1, n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_STREQ(err_, "No versions available returned from server");
  // The status bar still reaches 100 on this failure path.
  EXPECT_EQ(ui_.statuses.back().second, 100);
}

TEST_F(AccountQueries, MirrorListsSplitAtEverySemicolon) {
  // A trailing semicolon or a doubled one yields empty entries, and an empty url yields one empty
  // entry.
  struct Case {
    std::string url;
    std::vector<std::string> expect;
  } cases[] = {
      {"http://a/x.marc;https://b/x.marc", {"http://a/x.marc", "https://b/x.marc"}},
      {"http://a/x.marc;", {"http://a/x.marc", ""}},
      {"a;;b", {"a", "", "b"}},
      {"", {""}},
  };
  for (const auto &c : cases) {
    // The mirror answer is key=value lines, not a table.
    start(answering("code=SUCCESS\r\nurl=" + c.url + "\r\n"));
    int n = -1;
    char **urls = mirrors(1, n);
    ASSERT_NE(urls, nullptr) << c.url << ": " << err_;
    EXPECT_EQ(std::vector<std::string>(urls, urls + n), c.expect) << c.url;
    i_free_urls(urls, n);
  }
  // No status bar of its own: it runs inside the download's, where it only
  // names what it waits for, at the download's 0 %.
  EXPECT_EQ(ui_.status_closes, 0);
  for (const auto &[text, percent] : ui_.statuses) {
    // rfind at position 0 returning 0 is a prefix test.
    EXPECT_EQ(text.rfind("Waiting for the account server (", 0), 0u) << text;
    EXPECT_EQ(percent, 0) << text;
  }
}

TEST_F(AccountQueries, MirrorRequestCarriesTheVersionOnlyWhenNoneIsNegative) {
  start(answering("code=SUCCESS\r\nurl=http://a/x.marc\r\n"));
  for (int major : {1, -1}) {
    int n = 0;
    char **urls = mirrors(major, n);
    i_free_urls(urls, n);
  }
  auto q = queries();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].pairs, (Pairs{{"username", "me@example.org"}, {"password", "pw"},
                               {"action", "clientdownload"}, {"id", "7"}, {"version", "1.2.3"}}));
  EXPECT_EQ(q[1].pairs, (Pairs{{"username", "me@example.org"}, {"password", "pw"},
                               {"action", "clientdownload"}, {"id", "7"}}));
}

TEST_F(AccountQueries, MirrorAnswerWithoutUrlGivesNothingAndNoMessage) {
  start(answering("code=SUCCESS\r\n"));
  int n = -1;
  // Pre-filled to prove that the call writes no message.
  std::snprintf(err_, sizeof err_, "untouched");
  EXPECT_EQ(mirrors(1, n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_STREQ(err_, "untouched");
}

// Every query fails the same way on a refusal, a dropped link, a silent
// server and an untrusted certificate, and ends its status bar.
TEST_F(AccountQueries, FailuresCarryTheirKindAndTheReason) {
  struct Case {
    const char *name;
    korvane::peer::Script script;
    bool self_signed;
    std::string prefix;
  };
  korvane::peer::Script closing;
  // The peer drops the connection while reading the request.
  closing.close_mid_request = true;
  korvane::peer::Script cut = answering(std::string(kColumns) + "5,2\r\n");
  // The answer is cut at byte 20, inside the header row.
  cut.cut_answer_at = 20;
  korvane::peer::Script silent;
  silent.silent_requests = true;
  std::vector<Case> cases;
  // DENY appends its verbiage after the prefix; FAIL without verbiage gives the bare prefix.
  cases.push_back({"refused", answering("code=DENY\r\nverbiage=bad login\r\n"), false, "Permissions Error: bad login"});
  cases.push_back({"failed", answering("code=FAIL\r\n"), false, "Permissions Error: "});
  cases.push_back({"closed", closing, false, "Comm Error: "});
  cases.push_back({"cut mid-answer", cut, false, "Comm Error: "});
  cases.push_back({"silent", silent, false, "Comm Error: no response from server"});
  // The peer presents its self-signed certificate, which the test CA does not vouch for.
  cases.push_back({"untrusted", {}, true, "Server Error: "});
  // A one-second idle limit makes the silent case end quickly; TearDown restores the saved limits.
  korvane::time_limits().idle_seconds = 1;
  for (auto &c : cases) {
    start(c.script, c.self_signed);
    for (int query = 0; query < 3; ++query) {
      ui_.statuses.clear();
      ui_.status_closes = 0;
      err_[0] = '\0';
      int n = -1;
      bool failed = false;
      if (query == 0) {
        Rows r;
        // A failed list must also leave the count at 0 and the rows null.
        failed = list(r) == 0 && r.count == 0 && r.rows == nullptr;
      } else if (query == 1) {
        failed = releases(3, n) == nullptr && n == 0;
      } else {
        failed = mirrors(1, n) == nullptr && n == 0;
      }
      EXPECT_TRUE(failed) << c.name << " query " << query;
      EXPECT_EQ(std::string(err_).rfind(c.prefix, 0), 0u) << c.name << " query " << query << ": " << err_;
      // The list and release queries close the status bar they opened; the
      // mirror query never opens one.
      EXPECT_EQ(ui_.status_closes, query < 2 ? 1 : 0) << c.name << " query " << query;
      // The library's reason follows the kind.
      if (c.prefix == "Comm Error: " || c.prefix == "Server Error: ") EXPECT_GT(std::strlen(err_), c.prefix.size()) << c.name;
    }
  }
}

// A server name that does not resolve is named in the message. The name holds
// a character no host name has, so the resolver refuses it without asking
// any name server.
TEST_F(AccountQueries, UnresolvedServerIsNamed) {
  Rows r;
  // "!" cannot occur in a host name, so the lookup fails locally.
  EXPECT_EQ(i_retrieve_licenses(&r.rows, &r.count, "u", "p", "no!such.host", 443, err_, sizeof err_), 0);
  EXPECT_STREQ(err_, "Server Error: DNS Lookup Failed: no!such.host");
}

// A trusted certificate for another name is refused as well: the host name is
// checked, not only the chain.
TEST_F(AccountQueries, CertificateForAnotherNameIsRefused) {
  char host[256] = "";
  // Passing size - 1 keeps a terminating zero, since gethostname need not terminate a truncated
  // name.
  gethostname(host, sizeof host - 1);
  addrinfo hints{}, *found = nullptr;
  hints.ai_family = AF_INET;
  if (!*host || std::string(host) == "localhost" || getaddrinfo(host, nullptr, &hints, &found) != 0)
    GTEST_SKIP() << "no second name for this machine";
  const bool loopback = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
  freeaddrinfo(found);
  if (!loopback) GTEST_SKIP() << host << " is not 127.0.0.1";
  start(answering(kColumns));
  Rows r;
  EXPECT_EQ(i_retrieve_licenses(&r.rows, &r.count, "u", "p", host, port(), err_, sizeof err_), 0);
  EXPECT_EQ(std::string(err_).rfind("Server Error: ", 0), 0u) << err_;
  // The TLS check refuses the connection before any request is sent.
  EXPECT_TRUE(queries().empty());
  // The same server under its own name is accepted.
  EXPECT_EQ(i_retrieve_licenses(&r.rows, &r.count, "u", "p", "localhost", port(), err_, sizeof err_), 1) << err_;
}

TEST(AccountUnescape, ServerEscapes) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"a\\cb", "a,b"},       {"x\\qy", "x\\qy"}, {"\\n\\r", "\n\r"}, {"a\\\\c", "a\\c"},
               {"end\\", "end\\"},     {"", ""},           {"\\\\\\c", "\\,"}};
  for (const auto &c : cases) {
    char *got = i_unescape(c.in);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, c.out) << c.in;
    std::free(got);
  }
  EXPECT_EQ(i_unescape(nullptr), nullptr);
}

TEST(AccountProxy, StoredSettingsNameTheProxyKind) {
  struct Case {
    int type;
    int expect;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {5, 1}};
  for (const auto &c : cases) {
    korvane::test::ScopedProxy proxy(c.type, "proxy.local", 3128, "u", "p");
    K_CONN conn = nullptr;
    K_InitConn(&conn);
    i_setup_proxy(&conn);
    EXPECT_EQ(conn->proxy.type, c.expect) << c.type;
    if (c.expect) {
      EXPECT_STREQ(conn->proxy.host, "proxy.local");
      EXPECT_EQ(conn->proxy.port, 3128);
      EXPECT_STREQ(conn->proxy.user, "u");
    }
    K_DestroyConn(&conn);
  }
}

TEST(AccountServerAddress, OverrideAndDefaultPort) {
  struct Case {
    const char *env;
    const char *host;
    int port;
  } cases[] = {{"example.test:8443", "example.test", 8443}, {"example.test", "example.test", 443},
               {"127.0.0.1:0", "127.0.0.1", 443}};
  for (const auto &c : cases) {
    korvane::test::ScopedEnv env("KORVANE_ACCOUNT_SERVER", c.env);
    auto s = korvane::account::account_server();
    EXPECT_EQ(s.host, c.host);
    EXPECT_EQ(s.port, c.port);
  }
  // Without the variable there is a non-empty default host on port 443.
  unsetenv("KORVANE_ACCOUNT_SERVER");
  EXPECT_FALSE(korvane::account::account_server().host.empty());
  EXPECT_EQ(korvane::account::account_server().port, 443);
}

}  // namespace

namespace {

// A server that accepts and then stays silent (in the TLS handshake, or after
// it with every request): while each query waits, the status line names what
// for, at the query's own percentage, and comes at least every quarter
// second, so that the window paints and takes its events all along.
TEST_F(AccountQueries, SilentServerKeepsTheStatusLineNamingTheWait) {
  korvane::peer::Script stalled;
  // The peer stops answering partway through the TLS handshake.
  stalled.stall_tls_handshake = true;
  korvane::peer::Script silent;
  silent.silent_requests = true;
  struct Case {
    const char *name;
    korvane::peer::Script script;
    int query;  // 0 list, 1 releases, 2 mirror URLs
    std::string text;
    int percent;
    std::string error;
  };
  const std::string handshake = "Waiting for the account server (secure connection)...";
  // During the handshake the list and releases queries stay at their 5 % connect step, while the
  // mirror query stays at the download's 0 %.
  const std::vector<Case> cases = {
      {"list, handshake", stalled, 0, handshake, 5, "Server Error: SSL Negotiation Failed"},
      {"releases, handshake", stalled, 1, handshake, 5, "Server Error: SSL Negotiation Failed"},
      {"mirrors, handshake", stalled, 2, handshake, 0, "Server Error: SSL Negotiation Failed"},
      {"mirrors, answer", silent, 2, "Waiting for the account server (answer)...", 0,
       "Comm Error: no response from server"},
  };
  // A 200 ms handshake limit and a 1 s idle limit keep each case short.
  korvane::time_limits().tls_handshake_ms = 200;
  korvane::time_limits().idle_seconds = 1;
  for (const Case &c : cases) {
    start(c.script);
    ui_.statuses.clear();
    ui_.status_times.clear();
    err_[0] = '\0';
    int n = -1;
    const auto begin = std::chrono::steady_clock::now();
    if (c.query == 0) {
      Rows r;
      EXPECT_EQ(list(r), 0) << c.name;
    } else if (c.query == 1) {
      EXPECT_EQ(releases(3, n), nullptr) << c.name;
    } else {
      EXPECT_EQ(mirrors(1, n), nullptr) << c.name;
    }
    const auto end = std::chrono::steady_clock::now();
    EXPECT_EQ(std::string(err_), c.error) << c.name;
    const auto p = ui_.percents(c.text);
    EXPECT_GE(p.size(), 4u) << c.name;
    EXPECT_EQ(std::count(p.begin(), p.end(), c.percent), static_cast<long>(p.size())) << c.name;
    // Measures the longest gap between the start, each status and the return; it must not exceed
    // 250 ms, the quarter second.
    auto last = begin;
    long long longest = 0;
    for (auto at : ui_.status_times) {
      longest = std::max<long long>(longest, std::chrono::duration_cast<std::chrono::milliseconds>(at - last).count());
      last = at;
    }
    longest = std::max<long long>(longest, std::chrono::duration_cast<std::chrono::milliseconds>(end - last).count());
    EXPECT_LE(longest, 250) << c.name << ": " << ui_.statuses.size() << " statuses";
  }
}

}  // namespace
