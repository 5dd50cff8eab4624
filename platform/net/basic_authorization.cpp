#include "platform/net/basic_authorization.h"

#include <openssl/evp.h>

#include <vector>

namespace platform::net {

std::string basicAuthorization(std::string_view user, std::string_view password) {
  const std::string pair = std::string(user) + ":" + std::string(password);
  // Four characters for every three bytes, and the terminating NUL EVP_EncodeBlock writes.
  std::vector<unsigned char> encoded(4 * ((pair.size() + 2) / 3) + 1);
  const int length =
      EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char*>(pair.data()),
                      static_cast<int>(pair.size()));
  return "Basic " + std::string(reinterpret_cast<const char*>(encoded.data()),
                                static_cast<std::size_t>(length));
}

}  // namespace platform::net
