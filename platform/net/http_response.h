#pragma once

#include <cstdint>
#include <string>

#include "platform/net/http_headers.h"

namespace platform::net {

// The final response of a request, after the redirects the session followed.
struct HttpResponse {
  std::string url;  // where the response came from
  int statusCode = 0;
  HttpHeaders headers;

  // "Content-Length" as a number; -1 when absent or unreadable.
  std::int64_t expectedContentLength() const;
  bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
};

}  // namespace platform::net
