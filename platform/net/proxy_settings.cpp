#include "platform/net/proxy_settings.h"

#include "platform/net/url.h"

namespace platform::net {

std::optional<ProxyEndpoint> ProxySettings::proxyFor(const Url& url) const {
  std::optional<ProxyEndpoint> proxy;
  if (url.scheme() == "https") proxy = https;
  if (url.scheme() == "http") proxy = http;
  if (!proxy || url.isLoopbackHost() || noProxy.matches(url)) return std::nullopt;
  return proxy;
}

}  // namespace platform::net
