#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/net/http_request.h"

namespace platform::net {
class HttpSession;
struct ProxySettings;
}  // namespace platform::net

namespace corvane {

// The hub one fetch talks to: where it is, which token or sign-in its requests may carry, and
// whether repository ids go through the registry's overrides. Every address a fetch asks for is
// formed here, and every request gets its token here, so one rule decides where a token may go.
struct HubEndpoint {
  // A user name and password the hub's address names ("http://user:password@host").
  struct Credentials {
    std::string user;
    std::string password;
  };

  std::string baseURL;               // without a trailing "/" and without user information
  std::optional<std::string> token;  // absent: the environment's hub token, read afresh
  bool mapsRepoIds = true;
  // Sent as HTTP Basic by the token's rule, when no token is known. They are kept out of every
  // address formed here, so that no request, log line or message carries them.
  std::optional<Credentials> credentials;

  // The registry's hub (ModelRegistry::baseURL) with the environment's token.
  static HubEndpoint registry();
  // Another hub's address; trailing "/" are dropped.
  static HubEndpoint at(std::string baseURL, std::optional<std::string> token = std::nullopt);

  // The repository as the hub knows it: through the registry's id overrides when mapsRepoIds.
  std::string hubRepoId(std::string_view repoId) const;
  // base + "/" + id + "/resolve/" + revision + "/" + the escaped path. Throws
  // ModelRegistry::Error invalidURL when the text is not a URL.
  std::string fileURL(std::string_view repoId, std::string_view revision,
                      std::string_view path) const;
  // The first page of a tree listing: base + "/api/models/" + id + "/tree/" + revision, then
  // "/" + the escaped folder for a folder. The revision goes in unchanged. Throws as fileURL
  // does.
  std::string treeURL(std::string_view repoId, std::string_view revision,
                      std::string_view folder) const;

  // Whether a request to `url` that takes `route` may carry the token: the URL has this hub's
  // scheme, host and port, and either the scheme is https or the request goes in plain http
  // straight to this machine (a loopback host that no proxy stands in front of). A configured
  // token and the environment's follow the same rule.
  bool mayReceiveToken(std::string_view url, const platform::net::ProxySettings& route) const;
  // A GET of `url` (without any user information it names) with the timeout and, where the
  // token may go on the route `session` gives it, "Authorization: Bearer <token>" when a token
  // is known, else the address's credentials as "Authorization: Basic ...". Credentials held
  // back from this hub's own address are named in a warning (once per user, address and reason)
  // that says why.
  platform::net::HttpRequest request(const std::string& url, double timeout,
                                     const platform::net::HttpSession& session) const;
};

namespace DownloadUtils {
// `path` with every byte outside the characters a URL path allows percent-encoded; "/" stays.
std::string percentEncodePath(std::string_view path);
}  // namespace DownloadUtils

}  // namespace corvane
