#include "platform/net/http_session.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/net_error.h"
#include "platform/net/testing/loopback_http_server.h"
#include "platform/testing/event_wait.h"
#include "platform/text/number_text.h"

namespace platform::net {
namespace {

using testing::LoopbackHttpServer;
using testing::TestHttpRequest;
using testing::TestHttpResponse;

TestHttpResponse textResponse(int status, std::string body) {
  TestHttpResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

NetErrorKind kindOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const NetError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "no NetError";
  return NetErrorKind::unknown;
}

// A loopback server that records every request it gets and answers each as `answer` says,
// which learns the server's own port (to name it in a redirect).
class RecordingServer {
 public:
  using Answer = std::function<TestHttpResponse(const TestHttpRequest&, const std::string& port)>;

  explicit RecordingServer(Answer answer)
      : answer_(std::move(answer)), server_([this](const TestHttpRequest& request) {
          {
            std::lock_guard lock(mutex_);
            seen_.push_back(request);
          }
          return answer_(request, std::to_string(server_.port()));
        }) {}

  std::string baseURL() const { return server_.baseURL(); }
  std::string port() const { return std::to_string(server_.port()); }
  std::vector<TestHttpRequest> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  Answer answer_;
  mutable std::mutex mutex_;
  std::vector<TestHttpRequest> seen_;
  LoopbackHttpServer server_;  // last: stops before the state it reads goes
};

class RecordingDelegate : public HttpStreamDelegate {
 public:
  Disposition didReceiveResponse(const HttpResponse& response) override {
    responses.push_back(response);
    return answer;
  }
  bool didReceiveData(std::span<const std::byte> chunk) override {
    body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    if (onData) onData();
    return keepGoing;
  }

  Disposition answer = Disposition::proceed;
  bool keepGoing = true;
  std::function<void()> onData;
  std::vector<HttpResponse> responses;
  std::string body;
};

TEST(HttpSessionTest, DataReturnsStatusHeadersAndBodyOfAnyStatus) {
  LoopbackHttpServer server([](const TestHttpRequest& request) {
    TestHttpResponse response = textResponse(request.target == "/missing" ? 404 : 200, "payload");
    response.headers.set("ETag", "\"abc\"");
    return response;
  });
  HttpSession session;
  const auto ok = session.data({server.baseURL() + "/file", {}, 10});
  EXPECT_EQ(ok.response.statusCode, 200);
  EXPECT_EQ(ok.body, "payload");
  EXPECT_EQ(ok.response.headers.value("etag"), "\"abc\"");
  EXPECT_EQ(ok.response.expectedContentLength(), 7);
  EXPECT_EQ(ok.response.url, server.baseURL() + "/file");

  const auto missing = session.data({server.baseURL() + "/missing", {}, 10});
  EXPECT_EQ(missing.response.statusCode, 404);
  EXPECT_EQ(missing.body, "payload");
}

TEST(HttpSessionTest, SendsTheRequestHeaders) {
  std::mutex mutex;
  HttpHeaders seen;
  LoopbackHttpServer server([&](const TestHttpRequest& request) {
    std::lock_guard lock(mutex);
    seen = request.headers;
    return textResponse(200, "x");
  });
  HttpRequest request{server.baseURL() + "/", {}, 10};
  request.headers.set("Range", "bytes=10-");
  request.headers.set("If-Range", "\"tag\"");
  HttpSession().data(request);
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen.value("Range"), "bytes=10-");
  EXPECT_EQ(seen.value("If-Range"), "\"tag\"");
}

TEST(HttpSessionTest, StreamsChunksToTheDelegateAfterTheResponse) {
  std::string big(300000, 'z');
  LoopbackHttpServer server([&](const TestHttpRequest&) {
    TestHttpResponse response = textResponse(200, big);
    response.chunkBytes = 65536;
    return response;
  });
  RecordingDelegate delegate;
  const auto response = HttpSession().makeTask({server.baseURL() + "/big", {}, 10})->run(delegate);
  EXPECT_EQ(response.statusCode, 200);
  ASSERT_EQ(delegate.responses.size(), 1u);
  EXPECT_EQ(delegate.body, big);
}

TEST(HttpSessionTest, DelegateCancellingTheResponseEndsWithCancelled) {
  LoopbackHttpServer server([](const TestHttpRequest&) { return textResponse(200, "body"); });
  RecordingDelegate delegate;
  delegate.answer = HttpStreamDelegate::Disposition::cancel;
  auto task = HttpSession().makeTask({server.baseURL() + "/", {}, 10});
  EXPECT_EQ(kindOf([&] { task->run(delegate); }), NetErrorKind::cancelled);
  EXPECT_TRUE(delegate.body.empty());
}

TEST(HttpSessionTest, CancelFromAnotherThreadEndsAStalledTransferPromptly) {
  LoopbackHttpServer server([](const TestHttpRequest&) {
    TestHttpResponse response = textResponse(200, std::string(1000, 'a'));
    response.stallAfterBytes = 100;
    return response;
  });
  auto task = HttpSession().makeTask({server.baseURL() + "/", {}, 60});
  RecordingDelegate delegate;
  std::atomic<bool> gotData{false};
  delegate.onData = [&] { gotData = true; };
  std::thread canceller([&] {
    EXPECT_TRUE(platform::testing::pollUntil([&] { return gotData.load(); }, "the first bytes"));
    task->cancel();
  });
  // Promptly: the transfer stalls for good, so only the cancel (not the request's time limit)
  // ends it as cancelled.
  EXPECT_EQ(kindOf([&] { task->run(delegate); }), NetErrorKind::cancelled);
  canceller.join();
}

TEST(HttpSessionTest, StopTokenCancelsData) {
  LoopbackHttpServer server([](const TestHttpRequest&) {
    TestHttpResponse response = textResponse(200, std::string(1000, 'a'));
    response.stallAfterBytes = 10;
    return response;
  });
  std::stop_source stop;
  std::thread stopper([&] {
    EXPECT_TRUE(platform::testing::pollUntil([&] { return server.bytesSent() >= 10; },
                                             "the server to send the first bytes"));
    stop.request_stop();
  });
  EXPECT_EQ(kindOf([&] {
              HttpSession().data({server.baseURL() + "/", {}, 60}, stop.get_token());
            }),
            NetErrorKind::cancelled);
  stopper.join();
}

TEST(HttpSessionTest, CancelBeforeRunSendsNothing) {
  std::atomic<int> requests{0};
  LoopbackHttpServer server([&](const TestHttpRequest&) {
    ++requests;
    return textResponse(200, "x");
  });
  auto task = HttpSession().makeTask({server.baseURL() + "/", {}, 10});
  task->cancel();
  RecordingDelegate delegate;
  EXPECT_EQ(kindOf([&] { task->run(delegate); }), NetErrorKind::cancelled);
  EXPECT_EQ(requests, 0);
}

TEST(HttpSessionTest, FollowsRedirectsAndKeepsAuthorizationOnlyWithinTheOrigin) {
  RecordingServer server([](const TestHttpRequest& request, const std::string& port) {
    TestHttpResponse response;
    if (request.target == "/same") {
      response.status = 302;
      response.headers.set("Location", "/cross");
    } else if (request.target == "/cross") {
      response.status = 307;
      response.headers.set("Location", "http://localhost:" + port + "/final");
    } else {
      response.body = "final";
    }
    return response;
  });
  HttpRequest request{server.baseURL() + "/same", {}, 10};
  request.headers.set("Authorization", "Bearer secret");
  const auto result = HttpSession().data(request);
  EXPECT_EQ(result.body, "final");
  EXPECT_EQ(result.response.url, "http://localhost:" + server.port() + "/final");
  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].headers.value("Authorization"), "Bearer secret");
  EXPECT_EQ(seen[1].headers.value("Authorization"), "Bearer secret");
  EXPECT_FALSE(seen[2].headers.contains("Authorization"));
}

// libcurl would present a URL's user and password on its own, to a proxy or to a redirect's
// host among others; only an "Authorization" header that a caller sets may sign a request in.
TEST(HttpSessionTest, NeverSendsTheUserAndPasswordOfAUrl) {
  RecordingServer server([](const TestHttpRequest& request, const std::string& port) {
    TestHttpResponse response;
    if (request.target == "/start") {
      response.status = 302;
      response.headers.set("Location", "http://bob:hunter2@localhost:" + port + "/final");
    } else {
      response.body = "final";
    }
    return response;
  });
  const auto result =
      HttpSession().data({"http://alice:secret@127.0.0.1:" + server.port() + "/start", {}, 10});
  EXPECT_EQ(result.body, "final");
  EXPECT_EQ(result.response.url, "http://localhost:" + server.port() + "/final");
  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& request : seen) {
    EXPECT_FALSE(request.headers.contains("Authorization")) << request.target;
  }
}

TEST(HttpSessionTest, RedirectLoopEndsWithTooManyRedirects) {
  LoopbackHttpServer server([](const TestHttpRequest&) {
    TestHttpResponse response;
    response.status = 302;
    response.headers.set("Location", "/again");
    return response;
  });
  HttpSession session(HttpSessionConfiguration{{}, 3});
  EXPECT_EQ(kindOf([&] {
              session.data({server.baseURL() + "/", {}, 10});
            }),
            NetErrorKind::tooManyRedirects);
}

TEST(HttpSessionTest, TransportFailuresMapToTheirKinds) {
  // A port that was just free: nothing listens there.
  int closedPort = 0;
  {
    LoopbackHttpServer probe([](const TestHttpRequest&) { return TestHttpResponse{}; });
    closedPort = probe.port();
  }
  LoopbackHttpServer cut([](const TestHttpRequest&) {
    TestHttpResponse response = textResponse(200, std::string(5000, 'c'));
    response.stallAfterBytes = 1000;
    response.closeAtStall = true;
    return response;
  });
  LoopbackHttpServer silent([](const TestHttpRequest&) {
    TestHttpResponse response = textResponse(200, std::string(5000, 's'));
    response.stallAfterBytes = 0;
    return response;
  });
  const struct {
    HttpRequest request;
    NetErrorKind kind;
  } cases[] = {
      {{"http://127.0.0.1:" + std::to_string(closedPort) + "/", {}, 10},
       NetErrorKind::cannotConnectToHost},
      {{cut.baseURL() + "/", {}, 10}, NetErrorKind::networkConnectionLost},
      {{silent.baseURL() + "/", {}, 1}, NetErrorKind::timedOut},
      {{"ftp://127.0.0.1/file", {}, 10}, NetErrorKind::unsupportedURL},
      {{"not a url", {}, 10}, NetErrorKind::badURL},
  };
  HttpSession session;
  for (const auto& c : cases) {
    EXPECT_EQ(kindOf([&] { session.data(c.request); }), c.kind) << c.request.url;
  }
}

TEST(HttpSessionTest, UsesOnlyTheConfiguredProxyNeverTheEnvironment) {
  std::mutex mutex;
  std::vector<std::string> targets;
  LoopbackHttpServer proxy([&](const TestHttpRequest& request) {
    std::lock_guard lock(mutex);
    targets.push_back(request.target);
    return textResponse(200, "via proxy");
  });
  LoopbackHttpServer direct([](const TestHttpRequest&) { return textResponse(200, "direct"); });

  HttpSessionConfiguration configured;
  configured.proxies.http = ProxyEndpoint{"127.0.0.1", proxy.port()};
  const auto proxied = HttpSession(configured).data({"http://hub.invalid/file", {}, 10});
  EXPECT_EQ(proxied.body, "via proxy");

  // An environment proxy that would fail is not consulted by a session without proxies.
  const char* saved = getenv("http_proxy");
  const std::optional<std::string> previous =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("http_proxy", "http://127.0.0.1:1", 1);
  const auto plain = HttpSession().data({direct.baseURL() + "/", {}, 10});
  if (previous) {
    setenv("http_proxy", previous->c_str(), 1);
  } else {
    unsetenv("http_proxy");
  }
  EXPECT_EQ(plain.body, "direct");

  std::lock_guard lock(mutex);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0], "http://hub.invalid/file");
}

// A local mirror stays reachable while a proxy is set, and what the no-proxy list names never
// meets the proxy; a redirect from such a host to another one takes the other one's route.
TEST(HttpSessionTest, ThisMachineAndExemptHostsAreReachedWithoutTheProxy) {
  std::mutex mutex;
  std::vector<std::string> proxied;
  LoopbackHttpServer proxy([&](const TestHttpRequest& request) {
    std::lock_guard lock(mutex);
    proxied.push_back(request.target);
    return textResponse(200, "via proxy");
  });
  LoopbackHttpServer direct([](const TestHttpRequest& request) {
    if (request.target == "/away") {
      TestHttpResponse moved = textResponse(302, "");
      moved.headers.set("Location", "http://elsewhere.invalid/file");
      return moved;
    }
    return textResponse(200, "direct");
  });
  HttpSessionConfiguration configured;
  configured.proxies.http = ProxyEndpoint{"127.0.0.1", proxy.port()};
  configured.proxies.noProxy = NoProxyList::parse("mirror.invalid");
  const HttpSession session(configured);

  EXPECT_EQ(session.data({direct.baseURL() + "/", {}, 10}).body, "direct");
  const std::string byName = "http://localhost:" + platform::text::integerText(direct.port()) + "/";
  EXPECT_EQ(session.data({byName, {}, 10}).body, "direct");
  // An exempt name is looked up and connected to directly; here it does not exist.
  EXPECT_EQ(kindOf([&] {
              session.data({"http://mirror.invalid/file", {}, 10});
            }),
            NetErrorKind::cannotFindHost);
  EXPECT_EQ(session.data({direct.baseURL() + "/away", {}, 10}).body, "via proxy");

  std::lock_guard lock(mutex);
  EXPECT_EQ(proxied, std::vector<std::string>{"http://elsewhere.invalid/file"});
}

}  // namespace
}  // namespace platform::net
