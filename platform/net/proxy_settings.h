#pragma once

#include <optional>
#include <string>

#include "platform/net/no_proxy_list.h"

namespace platform::net {

class Url;

struct ProxyEndpoint {
  std::string host;
  int port = 0;

  friend bool operator==(const ProxyEndpoint&, const ProxyEndpoint&) = default;
};

// The proxies a session uses, one per scheme of the request URL, and the hosts reached without
// them. A scheme without a proxy connects directly: the environment's proxy variables are never
// consulted behind our back.
struct ProxySettings {
  std::optional<ProxyEndpoint> https;
  std::optional<ProxyEndpoint> http;
  NoProxyList noProxy;

  // The proxy a request to `url` goes through; nothing when it connects directly: its scheme has
  // no proxy, its host is a loopback one ("localhost", 127.0.0.0/8, ::1), which no proxy
  // elsewhere could reach, or the no-proxy list names its host. This machine's other addresses
  // are hosts like any other, as curl takes them.
  std::optional<ProxyEndpoint> proxyFor(const Url& url) const;

  friend bool operator==(const ProxySettings&, const ProxySettings&) = default;
};

}  // namespace platform::net
