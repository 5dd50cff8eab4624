#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <stop_token>
#include <string>

#include "platform/net/http_request.h"
#include "platform/net/http_response.h"
#include "platform/net/proxy_settings.h"

namespace platform::net {

struct HttpSessionConfiguration {
  ProxySettings proxies;
  // Redirects are followed by the session itself so that credentials stay with their origin.
  int maxRedirects = 10;
};

// What a streamed transfer tells its delegate, one call at a time, on the thread running it.
class HttpStreamDelegate {
 public:
  enum class Disposition { proceed, cancel };

  virtual ~HttpStreamDelegate() = default;
  // The final response's status and headers (never a redirect). `cancel` ends the transfer
  // with NetError cancelled.
  virtual Disposition didReceiveResponse(const HttpResponse& response) = 0;
  // One chunk of the body. Returning false cancels the transfer.
  virtual bool didReceiveData(std::span<const std::byte> chunk) = 0;
};

// One request. cancel() may be called from any thread, before or during run(); the running
// transfer then ends with NetError cancelled.
class HttpTask {
 public:
  virtual ~HttpTask() = default;
  // Runs the transfer on the calling thread. Returns the final response (of any status) once
  // the body has been delivered; throws NetError on a transport failure or cancellation.
  virtual HttpResponse run(HttpStreamDelegate& delegate) = 0;
  virtual void cancel() = 0;
};

struct HttpResult {
  HttpResponse response;
  std::string body;
};

// An HTTP client on libcurl with TLS verification on. Each request follows redirects itself;
// an "Authorization" header is dropped as soon as a redirect leaves the request's origin
// (scheme, host and port). A user and password written in a request's URL (or a redirect's) are
// never sent: signing in takes an "Authorization" header. Thread-safe: any number of tasks may
// run at once.
class HttpSession {
 public:
  explicit HttpSession(HttpSessionConfiguration configuration = {});

  const HttpSessionConfiguration& configuration() const { return configuration_; }

  std::unique_ptr<HttpTask> makeTask(const HttpRequest& request) const;

  // The whole body in memory. A stop request cancels the transfer (NetError cancelled).
  HttpResult data(const HttpRequest& request, std::stop_token stop = {}) const;

 private:
  HttpSessionConfiguration configuration_;
};

}  // namespace platform::net
