#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/error.h"
#include "platform/net/proxy_settings.h"

namespace corvane {

// Where the model hub is and how its addresses are formed. A deployment may point everything at
// a mirror (a setting or REGISTRY_URL / MODEL_REGISTRY_URL), map repository ids (a whole
// organisation or one repository) and pin revisions without touching the catalogue. The
// settings are meant to be made during start-up; reads and writes are nevertheless guarded.
namespace ModelRegistry {

enum class ErrorKind { invalidURL };

class Error : public platform::KindedError<ErrorKind> {
 public:
  // A string that does not form a usable absolute URL.
  static Error invalidURL(std::string text);

  const std::string& text() const { return text_; }

 private:
  Error(ErrorKind kind, std::string description, std::string text);
  std::string text_;
};

// The public hub's address, without a trailing slash.
inline constexpr std::string_view kPublicHubURL = "https://huggingface.co";

// The override when one was set, else $REGISTRY_URL, else $MODEL_REGISTRY_URL, else the public
// hub; values are used unchanged (an empty variable gives an empty base).
std::string baseURL();
void setBaseURL(std::string url);

// The hub at `hubBaseURL` as log lines and messages name it: `publicName` for the public hub,
// else "the model hub at " and its host and port, so that whoever pointed the downloads at a
// mirror reads the one they chose. Its user and password never show.
std::string hubName(const std::string& hubBaseURL, std::string_view publicName);

// Tables keyed by a repository id or by an id prefix made of whole leading path segments.
std::map<std::string, std::string> repoIdOverrides();
void setRepoIdOverrides(std::map<std::string, std::string> table);
std::map<std::string, std::string> revisionOverrides();
void setRevisionOverrides(std::map<std::string, std::string> table);

// The longest key that equals the id or prefixes it at a "/" boundary wins.
std::string resolveRepoId(std::string_view repoId);
std::string resolveRevision(std::string_view repoId, std::string_view defaultRevision);

// URL forms of the hub. Pieces are joined unchanged (callers escape paths first); the result is
// checked to be an absolute URL, else Error::invalidURL carrying the whole string.
std::string resolveFileURL(std::string_view repoId, std::string_view path,
                           std::string_view revision);
std::string apiModelsURL(std::string_view repoId, std::string_view path);
std::string apiDatasetsURL(std::string_view datasetId, std::string_view path);
std::string resolveDatasetFileURL(std::string_view datasetId, std::string_view path,
                                  std::string_view revision);
// Not checked: callers append to it.
std::string datasetResolveBase(std::string_view datasetId, std::string_view revision);

// Nothing when neither https_proxy nor http_proxy gives a usable proxy. Otherwise the proxies,
// with the hosts that no_proxy (else NO_PROXY) exempts from them; the session never sends this
// machine's own addresses through a proxy either. Logs each configured or invalid value.
std::optional<platform::net::ProxySettings> proxyDictionary();
// `label` is "HTTPS" or "HTTP"; nothing (with a warning) unless the value is a URL with a host
// and an explicit port.
std::optional<platform::net::ProxyEndpoint> proxySettings(std::string_view proxyURL,
                                                          std::string_view label);

}  // namespace ModelRegistry
}  // namespace corvane
