#include "engine/models/hub_endpoint.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "engine/models/hub_log.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "platform/net/basic_authorization.h"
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

// The user and password of a hub's address are taken out of it at once: every address formed
// from the base is then free of them, and only the rule of request() may send them.
HubEndpoint withCredentialsApart(std::string baseURL, std::optional<std::string> token) {
  HubEndpoint endpoint{std::move(baseURL), std::move(token), true, std::nullopt};
  const auto parsed = platform::net::Url::parse(endpoint.baseURL);
  if (parsed && (parsed->user() || parsed->password())) {
    endpoint.credentials =
        HubEndpoint::Credentials{parsed->user().value_or(""), parsed->password().value_or("")};
    endpoint.baseURL = platform::net::Url::withoutUserInfo(endpoint.baseURL);
    while (!endpoint.baseURL.empty() && endpoint.baseURL.back() == '/') {
      endpoint.baseURL.pop_back();
    }
  }
  return endpoint;
}

// Why the address's credentials may not go to `url`, one of the hub's own addresses that the
// token's rule keeps them from: plain http to another machine, directly or through a proxy.
std::string heldBackReason(const platform::net::Url& url,
                           const platform::net::ProxySettings& route) {
  if (route.proxyFor(url)) {
    return "the hub is reached in plain http through a proxy, which would read them";
  }
  return "the hub is another machine reached in plain http, where anyone on the way could read "
         "them";
}

// Once per user, address and reason: a download asks many times, and each answer would repeat
// the same word.
void warnHeldBack(const std::string& user, const std::string& baseURL, const std::string& reason) {
  static std::mutex mutex;
  static std::set<std::string> warned;
  {
    const std::lock_guard lock(mutex);
    if (!warned.insert(user + "@" + baseURL + "\n" + reason).second) return;
  }
  DownloadUtils::logger().warning("The user and password in the hub address " + baseURL +
                                  " are not sent: " + reason +
                                  ". Give the address as https to sign in.");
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

HubEndpoint HubEndpoint::registry() { return withCredentialsApart(ModelRegistry::baseURL(), {}); }

HubEndpoint HubEndpoint::at(std::string baseURL, std::optional<std::string> token) {
  while (!baseURL.empty() && baseURL.back() == '/') baseURL.pop_back();
  return withCredentialsApart(std::move(baseURL), std::move(token));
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
  platform::net::HttpRequest request{platform::net::Url::withoutUserInfo(url), {}, timeout};
  const platform::net::ProxySettings& route = session.configuration().proxies;
  const bool mayGo = mayReceiveToken(url, route);
  if (const std::optional<std::string> chosen = token ? token : DownloadUtils::accessToken()) {
    if (mayGo) request.headers.set("Authorization", "Bearer " + *chosen);
  } else if (credentials) {
    if (mayGo) {
      request.headers.set("Authorization", platform::net::basicAuthorization(
                                               credentials->user, credentials->password));
    } else if (const auto target = platform::net::Url::parse(url)) {
      const auto hub = platform::net::Url::parse(baseURL);
      // Another origin never gets them, by design; only the hub's own address is worth a word.
      if (hub && target->sameOrigin(*hub)) {
        warnHeldBack(credentials->user, baseURL, heldBackReason(*target, route));
      }
    }
  }
  return request;
}

}  // namespace corvane
