#pragma once

#include <string>
#include <string_view>

#include "platform/net/http_headers.h"

namespace platform::net {

class Url;

// The address a redirect from `from` leads to: its "Location" resolved against `from`, without a
// user and password. `headers` keep their "Authorization" only while the redirect stays within
// `from`'s origin (scheme, host and port). Throws NetError badServerResponse when the location
// is no URL, and insecureRedirect when it leaves https for plain http: what the request carries
// and what its answer vouches for (the digests of a hub's file list among them) would then cross
// the network readable and open to change.
std::string redirectTarget(const Url& from, std::string_view location, HttpHeaders& headers);

}  // namespace platform::net
