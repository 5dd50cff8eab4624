#pragma once

#include <string>
#include <string_view>

namespace platform::net {

// The value of an "Authorization" header that presents a user name and password (HTTP Basic):
// "Basic " + base64 of "<user>:<password>". Such a header follows the session's rule for every
// "Authorization": it stays within the request's origin.
std::string basicAuthorization(std::string_view user, std::string_view password);

}  // namespace platform::net
