#pragma once

#include <string>

#include "platform/net/http_headers.h"

namespace platform::net {

// A GET request. The timeout bounds the whole transfer, like a URL request's timeout interval
// bounds the time without progress: a transfer that receives nothing for that long fails with
// NetError timedOut.
struct HttpRequest {
  std::string url;
  HttpHeaders headers;
  double timeoutSeconds = 60.0;
};

}  // namespace platform::net
