#include "platform/net/net_error.h"

namespace platform::net {

int netErrorCode(NetErrorKind kind) {
  switch (kind) {
    case NetErrorKind::unknown:
      return -1;
    case NetErrorKind::cancelled:
      return -999;
    case NetErrorKind::badURL:
      return -1000;
    case NetErrorKind::timedOut:
      return -1001;
    case NetErrorKind::unsupportedURL:
      return -1002;
    case NetErrorKind::cannotFindHost:
      return -1003;
    case NetErrorKind::cannotConnectToHost:
      return -1004;
    case NetErrorKind::networkConnectionLost:
      return -1005;
    case NetErrorKind::dnsLookupFailed:
      return -1006;
    case NetErrorKind::tooManyRedirects:
      return -1007;
    case NetErrorKind::resourceUnavailable:
      return -1008;
    case NetErrorKind::notConnectedToInternet:
      return -1009;
    case NetErrorKind::badServerResponse:
      return -1011;
    case NetErrorKind::insecureRedirect:
      return -1022;
    case NetErrorKind::secureConnectionFailed:
      return -1200;
    case NetErrorKind::serverCertificateUntrusted:
      return -1202;
  }
  return -1;
}

HttpStatusError::HttpStatusError(int statusCode)
    : Error("The operation couldn’t be completed. (HTTP error " + std::to_string(statusCode) +
            ".)"),
      statusCode_(statusCode) {}

}  // namespace platform::net
