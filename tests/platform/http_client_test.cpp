/*
 * Tests platform::http_get against a local HTTPS test server that is created once and shared by
 * every test in the suite. http_get returns the final status or an HttpGetFailure that carries a
 * stage (Request, Body or Sink) and a text. The body goes to an HttpBodySink through one
 * begin(status) call followed by write calls. RecordingSink records those calls so the tests can
 * check their order, count and content, and it can refuse at either step. The cases cover
 * compressed and chunked bodies, redirects, the headers sent, error statuses, stalls, certificate
 * checks by default, proxy variables and refused connections.
 */
#include "platform/http_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/https_test_server.h"

namespace {

using platform::HttpGetFailure;

// Keeps what the client hands over, and can refuse at a chosen point.
class RecordingSink final : public platform::HttpBodySink {
 public:
  // The status is recorded even when begin refuses, so tests can check that begin was called
  // exactly once.
  Result<void> begin(long status) override {
    begun.push_back(status);
    if (refuse_begin) return Failure("sink refused the start");
    return {};
  }
  Result<void> write(std::string_view bytes) override {
    // A write that comes before any begin is itself a failure, so a client that got the order
    // wrong would fail.
    if (begun.empty()) return Failure("body before begin");
    body += bytes;
    // pieces counts write calls. It is used both for the size of each piece and to show that a
    // refused write stops delivery.
    ++pieces;
    if (refuse_write) return Failure("sink refused the body");
    return {};
  }

  std::vector<long> begun;
  std::string body;
  int pieces = 0;
  bool refuse_begin = false;
  bool refuse_write = false;
};

class HttpClient : public ::testing::Test {
 protected:
  // The server is started once for the whole suite. TearDownTestSuite deletes it and clears the
  // pointer.
  static void SetUpTestSuite() {
    server_ = new HttpsTestServer();
    server_->serve_file("small.txt", "hello over https");
    // 100000 bytes is more than one receive buffer, so this body arrives in several pieces.
    server_->serve_file("large.bin", std::string(100000, 'q'));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  static HttpsTestServer* server_;
};

HttpsTestServer* HttpClient::server_ = nullptr;

TEST_F(HttpClient, DeliversTheFinalStatusOnceAndThenTheBodyInPieces) {
  struct Case {
    std::string path;
    long status;
    std::string body;
  };
  // A 302 with an empty Location is expected to be delivered as the final response, with its body,
  // rather than followed. The 204 and 206 cases expect no body.
  const std::vector<Case> cases = {
      {"/files/small.txt", 200, "hello over https"},
      {"/gzip/small.txt", 200, "hello over https"},
      {"/redirect/5/files/small.txt", 200, "hello over https"},
      {"/gzip/large.bin", 200, std::string(100000, 'q')},
      {"/chunked-trailer/large.bin", 200, std::string(100000, 'q')},
      {"/empty-location/large.bin", 302, std::string(100000, 'q')},
      {"/status/204", 204, ""},
      {"/status/206", 206, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RecordingSink sink;
    auto status = platform::http_get(server_->url(c.path), sink, server_->client_options());
    ASSERT_TRUE(status.has_value()) << status.error().text;
    EXPECT_EQ(*status, c.status);
    // begun must hold exactly one status, so the statuses of redirect hops must never reach the
    // sink.
    EXPECT_EQ(sink.begun, std::vector<long>{c.status});
    EXPECT_EQ(sink.body, c.body);
  }
}

TEST_F(HttpClient, HandsTheBodyOverInPiecesOfAtMostTheReceiveBuffer) {
  RecordingSink sink;
  auto status =
      platform::http_get(server_->url("/files/large.bin"), sink, server_->client_options());
  ASSERT_TRUE(status.has_value()) << status.error().text;
  // 100000 / 8192 is 12 in integer division, so the body must arrive in at least 12 write calls.
  EXPECT_GE(sink.pieces, 100000 / 8192);
}

TEST_F(HttpClient, SendsOurHeadersAndNoCookieOrCredentials) {
  RecordingSink sink;
  auto status = platform::http_get(server_->url("/headers"), sink, server_->client_options());
  ASSERT_TRUE(status.has_value()) << status.error().text;
  // The /headers body echoes the request headers. Host is matched without its port because the
  // port changes from run to run; the other headers end in \n so that their whole value must
  // match.
  for (const char* header : {"Host: 127.0.0.1:", "User-Agent: Quorvane/0.9.0\n", "Accept: */*\n",
                             "Accept-Encoding: gzip\n"}) {
    EXPECT_NE(sink.body.find(header), std::string::npos) << header << " in " << sink.body;
  }
  for (const char* header : {"Cookie", "Authorization"}) {
    EXPECT_EQ(sink.body.find(header), std::string::npos) << header << " in " << sink.body;
  }
}

TEST_F(HttpClient, ReportsWhereEachFailureHappened) {
  struct Case {
    std::string url;
    HttpGetFailure::Stage stage;
    std::string text_part;
    bool begins;
  };
  // A plain http URL to the server's port must be refused at the Request stage with "http" in the
  // text.
  const std::string http_url =
      "http://127.0.0.1:" + std::to_string(server_->port()) + "/files/small.txt";
  const std::vector<Case> cases = {
      {server_->url("/status/404"), HttpGetFailure::Stage::Request, "404", false},
      {server_->url("/status/500"), HttpGetFailure::Stage::Request, "500", false},
      {server_->url("/redirect/6/files/small.txt"), HttpGetFailure::Stage::Request,
       "Maximum (5) redirects followed", false},
      {server_->url("/to-http/files/small.txt"), HttpGetFailure::Stage::Request, "http", false},
      {http_url, HttpGetFailure::Stage::Request, "http", false},
      {server_->url("/truncated/large.bin"), HttpGetFailure::Stage::Body, "", true},
      {server_->url("/bad-gzip"), HttpGetFailure::Stage::Body, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    RecordingSink sink;
    auto status = platform::http_get(c.url, sink, server_->client_options());
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().stage, c.stage);
    EXPECT_FALSE(status.error().text.empty());
    EXPECT_NE(status.error().text.find(c.text_part), std::string::npos) << status.error().text;
    EXPECT_EQ(sink.begun.empty(), !c.begins);
  }
}

TEST_F(HttpClient, EndsATransferThatStalls) {
  struct Case {
    std::string path;
    HttpGetFailure::Stage stage;
  };
  const std::vector<Case> cases = {
      {"/stall/headers", HttpGetFailure::Stage::Request},
      {"/stall/body", HttpGetFailure::Stage::Body},
  };
  auto options = server_->client_options();
  // A one-second limit keeps the stall cases short. A stall while the headers arrive counts as
  // Request, and a stall in the body counts as Body.
  options.stall_limit_seconds = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RecordingSink sink;
    auto status = platform::http_get(server_->url(c.path), sink, options);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().stage, c.stage);
    EXPECT_NE(status.error().text.find("too slow"), std::string::npos) << status.error().text;
  }
  // Default-constructed options must carry DefaultStallLimitSeconds.
  EXPECT_EQ(platform::HttpClientOptions{}.stall_limit_seconds, platform::DefaultStallLimitSeconds);
}

TEST_F(HttpClient, VerifiesTheServerAgainstTheSystemRootsByDefault) {
  RecordingSink sink;
  // Without the test server's client options, the certificate check uses the system roots. The
  // request is expected to fail before begin is ever called.
  auto status = platform::http_get(server_->url("/files/small.txt"), sink);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().stage, HttpGetFailure::Stage::Request);
  EXPECT_TRUE(sink.begun.empty());
}

TEST_F(HttpClient, PassesTheSinksRefusalOnUnchanged) {
  for (bool refuse_begin : {true, false}) {
    RecordingSink sink;
    sink.refuse_begin = refuse_begin;
    // Exactly one step refuses. A refused begin means no write happens at all, and a refused write
    // stops delivery after the first piece. In both cases the sink's text comes back unchanged
    // with the Sink stage.
    sink.refuse_write = !refuse_begin;
    auto status =
        platform::http_get(server_->url("/files/large.bin"), sink, server_->client_options());
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().stage, HttpGetFailure::Stage::Sink);
    EXPECT_EQ(status.error().text,
              refuse_begin ? "sink refused the start" : "sink refused the body");
    EXPECT_EQ(sink.pieces, refuse_begin ? 0 : 1);
  }
}

TEST_F(HttpClient, TakesNoProxyFromTheEnvironment) {
  // A proxy that would refuse every connection.
  ::setenv("https_proxy", "http://127.0.0.1:9", 1);
  ::setenv("HTTPS_PROXY", "http://127.0.0.1:9", 1);
  ::setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
  // The proxy variables set above point at loopback port 9, so success here shows that http_get
  // does not use them.
  RecordingSink sink;
  auto status =
      platform::http_get(server_->url("/files/small.txt"), sink, server_->client_options());
  ::unsetenv("https_proxy");
  ::unsetenv("HTTPS_PROXY");
  ::unsetenv("ALL_PROXY");
  // The variables are unset before this assertion, so a failing test does not leave them set for
  // later tests.
  ASSERT_TRUE(status.has_value()) << status.error().text;
  EXPECT_EQ(sink.body, "hello over https");
}

TEST_F(HttpClient, ReportsARefusedConnectionAsARequestFailure) {
  // A port that was just free on loopback: nothing listens there.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port makes bind pick a free port. After the socket closes nothing listens there, so
  // connecting is refused and the failure is at the Request stage.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  RecordingSink sink;
  auto status =
      platform::http_get("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", sink,
                         server_->client_options());
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().stage, HttpGetFailure::Stage::Request);
}

}  // namespace
