#include "platform/net/redirect.h"

#include "platform/net/net_error.h"
#include "platform/net/url.h"

namespace platform::net {

std::string redirectTarget(const Url& from, std::string_view location, HttpHeaders& headers) {
  const auto next = from.resolve(location);
  if (!next) {
    throw NetError(NetErrorKind::badServerResponse,
                   "Bad redirect from " + withCredentialsHidden(from.text()));
  }
  if (from.scheme() == "https" && next->scheme() == "http") {
    throw NetError(NetErrorKind::insecureRedirect,
                   "Refusing the redirect from " + withCredentialsHidden(from.text()) +
                       " to the unencrypted " + withCredentialsHidden(next->text()));
  }
  // Credentials belong to the origin they were meant for.
  if (!next->sameOrigin(from)) headers.remove("Authorization");
  return Url::withoutUserInfo(next->text());
}

}  // namespace platform::net
