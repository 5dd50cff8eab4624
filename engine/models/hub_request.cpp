#include "engine/models/hub_request.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "engine/models/download_error.h"
#include "engine/models/hub_endpoint.h"
#include "engine/models/model_registry.h"
#include "platform/net/url.h"
#include "platform/text/utf8.h"

namespace corvane {
namespace {

std::atomic<bool> offline{false};

constexpr std::size_t kMarkupWindow = 512;

bool isSpaceOrLineBreak(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpaceOrLineBreak(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isSpaceOrLineBreak(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The first `count` characters (code points) of valid UTF-8 text.
std::string_view firstCharacters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

}  // namespace

bool DownloadUtils::offlineMode() { return offline.load(); }

void DownloadUtils::setOfflineMode(bool on) { offline.store(on); }

std::optional<std::string> DownloadUtils::accessToken() {
  for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) {
    if (const char* value = std::getenv(name)) return std::string(value);
  }
  return std::nullopt;
}

bool DownloadUtils::mayReceiveToken(std::string_view url) {
  return HubEndpoint::registry().mayReceiveToken(url, sharedSession().configuration().proxies);
}

platform::net::HttpRequest DownloadUtils::authorizedRequest(const std::string& url,
                                                            double timeout) {
  return HubEndpoint::registry().request(url, timeout, sharedSession());
}

const platform::net::HttpSession& DownloadUtils::sharedSession() {
  static const platform::net::HttpSession session = [] {
    platform::net::HttpSessionConfiguration configuration;
    if (auto proxies = ModelRegistry::proxyDictionary()) configuration.proxies = *proxies;
    return platform::net::HttpSession(configuration);
  }();
  return session;
}

bool DownloadUtils::looksLikeHTML(std::string_view body) {
  std::string_view window = body.substr(0, std::min(body.size(), kMarkupWindow));
  // A cut through a multi-byte character, or other invalid bytes, only replaces those bytes;
  // the markers are ASCII, so the test reads the same either way.
  const std::string text = lowerAscii(trimmed(window));
  return text.starts_with("<!doctype html") || text.starts_with("<html") ||
         text.starts_with("<head");
}

bool DownloadUtils::looksLikeHTML(std::span<const std::byte> body) {
  return looksLikeHTML(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

std::optional<std::string> HFTreeLister::nextPageURL(const platform::net::HttpResponse& response,
                                                     std::string_view pageURL) {
  const auto header = response.headers.value("Link");
  if (!header) return std::nullopt;
  std::string_view remaining = *header;
  while (!remaining.empty()) {
    const auto open = remaining.find('<');
    if (open == std::string_view::npos) return std::nullopt;
    const auto close = remaining.find('>', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view target = remaining.substr(open + 1, close - open - 1);
    const auto comma = remaining.find(',', close + 1);
    const std::string parameters = lowerAscii(remaining.substr(
        close + 1, comma == std::string_view::npos ? std::string_view::npos : comma - close - 1));
    if (const auto rel = parameters.find("rel="); rel != std::string::npos) {
      std::string_view value = std::string_view(parameters).substr(rel + 4);
      value = value.substr(0, value.find(';'));
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
      while (!value.empty() && value.front() == '"') value.remove_prefix(1);
      while (!value.empty() && value.back() == '"') value.remove_suffix(1);
      bool next = false;
      while (!value.empty()) {
        const auto space = value.find(' ');
        if (value.substr(0, space) == "next") next = true;
        if (space == std::string_view::npos) break;
        value.remove_prefix(space + 1);
      }
      if (next) {
        const auto base = platform::net::Url::parse(pageURL);
        const auto resolved = base ? base->resolve(target) : platform::net::Url::parse(target);
        return resolved ? resolved->text() : std::string(target);
      }
    }
    if (comma == std::string_view::npos) return std::nullopt;
    remaining = remaining.substr(comma + 1);
  }
  return std::nullopt;
}

void HFTreeLister::rejectHTMLResponse(std::string_view body, const std::string& path) {
  const std::string_view window = body.substr(0, std::min(body.size(), kMarkupWindow));
  if (platform::text::isValidUtf8(window)) {
    const std::string_view text = trimmed(window);
    if (text.starts_with("<")) {
      throw DownloadError::htmlErrorResponse(path, std::string(firstCharacters(text, 100)));
    }
    return;
  }
  if (DownloadUtils::looksLikeHTML(body)) throw DownloadError::htmlErrorResponse(path, "");
}

}  // namespace corvane
