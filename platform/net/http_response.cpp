#include "platform/net/http_response.h"

#include <charconv>

namespace platform::net {

std::int64_t HttpResponse::expectedContentLength() const {
  const auto text = headers.value("Content-Length");
  if (!text) return -1;
  std::int64_t length = -1;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), length);
  if (error != std::errc() || end != text->data() + text->size() || length < 0) return -1;
  return length;
}

}  // namespace platform::net
