#pragma once

#include <string>

#include "platform/error/error.h"

namespace platform::net {

// Transport failures, with the URL-loading codes callers classify them by.
enum class NetErrorKind {
  unknown,                     // -1
  cancelled,                   // -999
  badURL,                      // -1000
  timedOut,                    // -1001
  unsupportedURL,              // -1002
  cannotFindHost,              // -1003
  cannotConnectToHost,         // -1004
  networkConnectionLost,       // -1005
  dnsLookupFailed,             // -1006
  tooManyRedirects,            // -1007
  resourceUnavailable,         // -1008
  notConnectedToInternet,      // -1009
  badServerResponse,           // -1011
  insecureRedirect,            // -1022: a redirect from https to plain http, refused
  secureConnectionFailed,      // -1200
  serverCertificateUntrusted,  // -1202
};

int netErrorCode(NetErrorKind kind);

class NetError : public KindedError<NetErrorKind> {
 public:
  NetError(NetErrorKind kind, const std::string& description) : KindedError(kind, description) {}

  int code() const { return netErrorCode(kind()); }
};

// An HTTP status treated as a failure: an error of the domain "HTTP" whose code is the status.
class HttpStatusError : public Error {
 public:
  explicit HttpStatusError(int statusCode);

  static constexpr const char* domain() { return "HTTP"; }
  int code() const { return statusCode_; }

 private:
  int statusCode_;
};

}  // namespace platform::net
