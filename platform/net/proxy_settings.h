#pragma once

#include <optional>
#include <string>

namespace platform::net {

struct ProxyEndpoint {
  std::string host;
  int port = 0;

  friend bool operator==(const ProxyEndpoint&, const ProxyEndpoint&) = default;
};

// The proxies a session uses, one per scheme of the request URL. A scheme without a proxy
// connects directly: the environment's proxy variables are never consulted behind our back.
struct ProxySettings {
  std::optional<ProxyEndpoint> https;
  std::optional<ProxyEndpoint> http;

  friend bool operator==(const ProxySettings&, const ProxySettings&) = default;
};

}  // namespace platform::net
