#include "engine/models/model_registry.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "platform/net/url.h"

namespace corvane::ModelRegistry {
namespace {

struct Settings {
  std::mutex mutex;
  std::optional<std::string> baseURLOverride;
  std::map<std::string, std::string> repoIdOverrides;
  std::map<std::string, std::string> revisionOverrides;
};

Settings& settings() {
  static Settings instance;
  return instance;
}

const AppLogger& registryLogger() {
  static const AppLogger logger("ModelRegistry");
  return logger;
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// A usable URL is absolute: a scheme and a host.
std::string checkedURL(std::string text) {
  if (!platform::net::Url::parse(text)) throw Error::invalidURL(std::move(text));
  return text;
}

struct Match {
  std::string value;
  std::string remainder;
};

// Longest key first; equal lengths cannot both match one id.
std::optional<Match> lookup(const std::map<std::string, std::string>& table, std::string_view id) {
  std::vector<const std::pair<const std::string, std::string>*> entries;
  for (const auto& entry : table) entries.push_back(&entry);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto* a, const auto* b) { return a->first.size() > b->first.size(); });
  for (const auto* entry : entries) {
    const std::string& key = entry->first;
    if (id == key) return Match{entry->second, ""};
    if (id.size() > key.size() && id.starts_with(key) && id[key.size()] == '/') {
      return Match{entry->second, std::string(id.substr(key.size()))};
    }
  }
  return std::nullopt;
}

}  // namespace

Error::Error(ErrorKind kind, std::string description, std::string text)
    : KindedError(kind, description), text_(std::move(text)) {}

Error Error::invalidURL(std::string text) {
  // The text may hold the hub address's user and password, which no message shows.
  return Error(ErrorKind::invalidURL,
               "Invalid URL construction: " + platform::net::withCredentialsHidden(text), text);
}

std::string baseURL() {
  {
    Settings& state = settings();
    const std::lock_guard lock(state.mutex);
    if (state.baseURLOverride) return *state.baseURLOverride;
  }
  if (auto value = environment("REGISTRY_URL")) return *value;
  if (auto value = environment("MODEL_REGISTRY_URL")) return *value;
  return std::string(kPublicHubURL);
}

std::string hubName(const std::string& hubBaseURL, std::string_view publicName) {
  if (hubBaseURL == kPublicHubURL) return std::string(publicName);
  const auto url = platform::net::Url::parse(hubBaseURL);
  if (!url) return "the model hub at " + platform::net::withCredentialsHidden(hubBaseURL);
  std::string name = "the model hub at " + url->host();
  if (const auto port = url->port()) {
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, *port).ptr;
    name += ":" + std::string(digits, end);
  }
  return name;
}

void setBaseURL(std::string url) {
  Settings& state = settings();
  const std::lock_guard lock(state.mutex);
  state.baseURLOverride = std::move(url);
}

std::map<std::string, std::string> repoIdOverrides() {
  Settings& state = settings();
  const std::lock_guard lock(state.mutex);
  return state.repoIdOverrides;
}

void setRepoIdOverrides(std::map<std::string, std::string> table) {
  Settings& state = settings();
  const std::lock_guard lock(state.mutex);
  state.repoIdOverrides = std::move(table);
}

std::map<std::string, std::string> revisionOverrides() {
  Settings& state = settings();
  const std::lock_guard lock(state.mutex);
  return state.revisionOverrides;
}

void setRevisionOverrides(std::map<std::string, std::string> table) {
  Settings& state = settings();
  const std::lock_guard lock(state.mutex);
  state.revisionOverrides = std::move(table);
}

std::string resolveRepoId(std::string_view repoId) {
  if (auto match = lookup(repoIdOverrides(), repoId)) return match->value + match->remainder;
  return std::string(repoId);
}

std::string resolveRevision(std::string_view repoId, std::string_view defaultRevision) {
  if (auto match = lookup(revisionOverrides(), repoId)) return match->value;
  return std::string(defaultRevision);
}

std::string resolveFileURL(std::string_view repoId, std::string_view path,
                           std::string_view revision) {
  return checkedURL(baseURL() + "/" + resolveRepoId(repoId) + "/resolve/" + std::string(revision) +
                    "/" + std::string(path));
}

std::string apiModelsURL(std::string_view repoId, std::string_view path) {
  return checkedURL(baseURL() + "/api/models/" + resolveRepoId(repoId) + "/" + std::string(path));
}

std::string apiDatasetsURL(std::string_view datasetId, std::string_view path) {
  return checkedURL(baseURL() + "/api/datasets/" + std::string(datasetId) + "/" +
                    std::string(path));
}

std::string resolveDatasetFileURL(std::string_view datasetId, std::string_view path,
                                  std::string_view revision) {
  return checkedURL(datasetResolveBase(datasetId, revision) + "/" + std::string(path));
}

std::string datasetResolveBase(std::string_view datasetId, std::string_view revision) {
  return baseURL() + "/datasets/" + std::string(datasetId) + "/resolve/" + std::string(revision);
}

std::optional<platform::net::ProxyEndpoint> proxySettings(std::string_view proxyURL,
                                                          std::string_view label) {
  const std::string shown = platform::net::withCredentialsHidden(proxyURL);
  const auto url = platform::net::Url::parse(proxyURL);
  if (!url || url->host().empty() || !url->port()) {
    registryLogger().warning("Invalid " + std::string(label) + " proxy URL: " + shown);
    return std::nullopt;
  }
  platform::net::ProxyEndpoint endpoint{url->host(), *url->port()};
  registryLogger().info("Configured " + std::string(label) + " proxy: " + endpoint.host + ":" +
                        std::to_string(endpoint.port));
  if (shown != proxyURL) {
    registryLogger().warning("The " + std::string(label) +
                             " proxy URL names a user and password; they are not used, and "
                             "the proxy is asked without them.");
  }
  return endpoint;
}

std::optional<platform::net::ProxySettings> proxyDictionary() {
  platform::net::ProxySettings dictionary;
  if (auto value = environment("https_proxy")) dictionary.https = proxySettings(*value, "HTTPS");
  if (auto value = environment("http_proxy")) dictionary.http = proxySettings(*value, "HTTP");
  if (!dictionary.https && !dictionary.http) return std::nullopt;
  // The lower-case spelling first, as curl reads it; one that is set wins even when empty.
  auto exempt = environment("no_proxy");
  if (!exempt) exempt = environment("NO_PROXY");
  if (exempt) {
    dictionary.noProxy = platform::net::NoProxyList::parse(*exempt);
    if (!dictionary.noProxy.empty()) registryLogger().info("Not using the proxies for: " + *exempt);
  }
  return dictionary;
}

}  // namespace corvane::ModelRegistry
