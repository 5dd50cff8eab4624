#include "platform/net/url.h"

#include <curl/curl.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/net/network_text.h"

namespace platform::net {
namespace {

struct UrlHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(handle, which, &value, flags) != CURLUE_OK || value == nullptr) {
    return std::nullopt;
  }
  std::string result(value);
  curl_free(value);
  return result;
}

}  // namespace

std::optional<Url> Url::fromHandle(void* opaque) {
  auto* handle = static_cast<CURLU*>(opaque);
  Url url;
  auto text = part(handle, CURLUPART_URL);
  auto scheme = part(handle, CURLUPART_SCHEME);
  auto host = part(handle, CURLUPART_HOST);
  if (!text || !scheme || !host || host->empty()) return std::nullopt;
  auto lower = [](std::string value) {
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
  };
  url.text_ = *text;
  url.scheme_ = lower(*scheme);
  url.host_ = lower(*host);
  if (auto port = part(handle, CURLUPART_PORT)) url.port_ = std::stoi(*port);
  url.path_ = part(handle, CURLUPART_PATH, CURLU_URLDECODE).value_or("/");
  url.user_ = part(handle, CURLUPART_USER, CURLU_URLDECODE);
  url.password_ = part(handle, CURLUPART_PASSWORD, CURLU_URLDECODE);
  return url;
}

std::string Url::withoutUserInfo(std::string_view text) {
  std::string copy(text);
  UrlHandle handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(),
                              CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return copy;
  }
  if (!part(handle.get(), CURLUPART_USER) && !part(handle.get(), CURLUPART_PASSWORD) &&
      !part(handle.get(), CURLUPART_OPTIONS)) {
    return copy;
  }
  curl_url_set(handle.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(handle.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(handle.get(), CURLUPART_OPTIONS, nullptr, 0);
  // Should the parser fail to put the URL together again, nothing of the secret may remain.
  return part(handle.get(), CURLUPART_URL).value_or(std::string());
}

std::string withCredentialsHidden(std::string_view text) {
  // The authority runs from "://" to the first "/", "?" or "#"; its last "@" ends the user
  // information, as a URL parser reads it.
  const auto scheme = text.find("://");
  const std::size_t authority = scheme == std::string_view::npos ? 0 : scheme + 3;
  const auto authorityEnd = text.find_first_of("/?#", authority);
  const auto at = text.substr(0, authorityEnd).rfind('@');
  if (at == std::string_view::npos || at < authority) return withControlsEscaped(text);
  return withControlsEscaped(std::string(text.substr(0, authority)) + "<credentials hidden>" +
                             std::string(text.substr(at)));
}

std::optional<Url> Url::parse(std::string_view text) {
  UrlHandle handle(curl_url());
  if (!handle) return std::nullopt;
  const std::string copy(text);
  if (copy.empty() || copy.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
  if (curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    return std::nullopt;
  }
  return fromHandle(handle.get());
}

int Url::effectivePort() const {
  if (port_) return *port_;
  if (scheme_ == "https") return 443;
  if (scheme_ == "http") return 80;
  return 0;
}

std::optional<Url> Url::resolve(std::string_view reference) const {
  UrlHandle handle(curl_url());
  if (!handle) return std::nullopt;
  const std::string copy(reference);
  if (copy.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
  if (curl_url_set(handle.get(), CURLUPART_URL, text_.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
          CURLUE_OK ||
      curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
          CURLUE_OK) {
    return std::nullopt;
  }
  return fromHandle(handle.get());
}

bool Url::sameOrigin(const Url& other) const {
  return scheme_ == other.scheme_ && host_ == other.host_ &&
         effectivePort() == other.effectivePort();
}

bool Url::isLoopbackHost() const {
  if (host_ == "localhost") return true;
  std::string bare = host_;
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') {
    bare = bare.substr(1, bare.size() - 2);
  }
  in_addr v4{};
  if (inet_pton(AF_INET, bare.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, bare.c_str(), &v6) == 1) {
    return IN6_IS_ADDR_LOOPBACK(&v6);
  }
  return false;
}

}  // namespace platform::net
