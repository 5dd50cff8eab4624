#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/http_headers.h"

namespace platform::net::testing {

struct TestHttpRequest {
  std::string method;
  std::string target;  // path and query as sent
  HttpHeaders headers;
};

struct TestHttpResponse {
  static constexpr std::size_t kWholeBody = std::numeric_limits<std::size_t>::max();

  int status = 200;
  HttpHeaders headers;  // "Content-Length" (unless told not to) and "Connection: close" are added
  std::string body;
  // Without a length the body ends when the connection closes.
  bool sendContentLength = true;

  // Throttling: the body goes out in chunks of `chunkBytes` (0: at once) with `chunkDelay`
  // between them.
  std::size_t chunkBytes = 0;
  std::chrono::milliseconds chunkDelay{0};
  // After this many body bytes the server stops sending: it holds the connection open until
  // the client leaves, releaseStalls() is called or the server stops (a stalled transfer)...
  std::size_t stallAfterBytes = kWholeBody;
  // ...or, when set, closes it at once (an interrupted transfer).
  bool closeAtStall = false;
  // The body is sent again and again, without a length, until the client leaves or the server
  // stops (an endless body).
  bool endless = false;
};

// A small HTTP/1.1 server on 127.0.0.1 and an ephemeral port, for tests. One thread accepts;
// each connection is served on a thread of its own, one request per connection. The handler
// may be called from several threads at once.
class LoopbackHttpServer {
 public:
  using Handler = std::function<TestHttpResponse(const TestHttpRequest&)>;

  explicit LoopbackHttpServer(Handler handler);
  ~LoopbackHttpServer();  // stops accepting, releases stalls, joins every thread
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string baseURL() const;

  // Lets every response under way (stalled now or later) finish sending its body.
  void releaseStalls();

  // Body bytes sent so far by all responses (for waiting until a stall point is reached).
  std::size_t bytesSent() const;

 private:
  void acceptLoop();
  void serve(int socket);
  bool waitWhileStalled(int socket, unsigned generation);

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  int wakePipe_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  unsigned stallGeneration_ = 0;
  std::size_t bytesSent_ = 0;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace platform::net::testing
