#include "engine/models/hub_endpoint.h"

#include <cstdio>

#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "platform/net/http_session.h"
#include "platform/net/proxy_settings.h"
#include "platform/net/url.h"

namespace corvane {
namespace {

bool allowedInPath(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

std::string checkedURL(std::string text) {
  if (!platform::net::Url::parse(text)) throw ModelRegistry::Error::invalidURL(std::move(text));
  return text;
}

}  // namespace

std::string DownloadUtils::percentEncodePath(std::string_view path) {
  std::string encoded;
  encoded.reserve(path.size());
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (allowedInPath(byte)) {
      encoded += c;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", byte);
      encoded += escape;
    }
  }
  return encoded;
}

HubEndpoint HubEndpoint::registry() { return HubEndpoint{ModelRegistry::baseURL(), {}, true}; }

HubEndpoint HubEndpoint::at(std::string baseURL, std::optional<std::string> token) {
  while (!baseURL.empty() && baseURL.back() == '/') baseURL.pop_back();
  return HubEndpoint{std::move(baseURL), std::move(token), true};
}

std::string HubEndpoint::hubRepoId(std::string_view repoId) const {
  return mapsRepoIds ? ModelRegistry::resolveRepoId(repoId) : std::string(repoId);
}

std::string HubEndpoint::fileURL(std::string_view repoId, std::string_view revision,
                                 std::string_view path) const {
  return checkedURL(baseURL + "/" + hubRepoId(repoId) + "/resolve/" + std::string(revision) + "/" +
                    DownloadUtils::percentEncodePath(path));
}

std::string HubEndpoint::treeURL(std::string_view repoId, std::string_view revision,
                                 std::string_view folder) const {
  return checkedURL(baseURL + "/api/models/" + hubRepoId(repoId) + "/tree/" +
                    std::string(revision) +
                    (folder.empty() ? "" : "/" + DownloadUtils::percentEncodePath(folder)));
}

bool HubEndpoint::mayReceiveToken(std::string_view url,
                                  const platform::net::ProxySettings& route) const {
  const auto target = platform::net::Url::parse(url);
  const auto hub = platform::net::Url::parse(baseURL);
  if (!target || !hub || !target->sameOrigin(*hub)) return false;
  if (target->scheme() == "https") return true;
  // Plain http keeps the token secret only on this machine: a request a proxy forwards has
  // left it, whatever its URL names.
  return target->scheme() == "http" && target->isLoopbackHost() && !route.proxyFor(*target);
}

platform::net::HttpRequest HubEndpoint::request(const std::string& url, double timeout,
                                                const platform::net::HttpSession& session) const {
  platform::net::HttpRequest request{url, {}, timeout};
  const std::optional<std::string> chosen = token ? token : DownloadUtils::accessToken();
  if (chosen && mayReceiveToken(url, session.configuration().proxies)) {
    request.headers.set("Authorization", "Bearer " + *chosen);
  }
  return request;
}

}  // namespace corvane
