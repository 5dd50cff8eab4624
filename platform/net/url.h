#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// An absolute URL as libcurl's URL parser understands it. Parsing never touches the network.
class Url {
 public:
  // Nothing when `text` is not an absolute URL with a scheme and a host.
  static std::optional<Url> parse(std::string_view text);

  // The URL as the parser re-assembles it (requests send the caller's own text).
  const std::string& text() const { return text_; }
  const std::string& scheme() const { return scheme_; }
  const std::string& host() const { return host_; }
  // The port the URL names; nothing when it names none.
  std::optional<int> port() const { return port_; }
  // The port a connection uses: the named one, else the scheme's default (443, 80).
  int effectivePort() const;
  // The path with percent-escapes decoded ("/" when the URL has none).
  const std::string& path() const { return path_; }

  // `reference` (absolute, or relative like a "Location" header) resolved against this URL.
  std::optional<Url> resolve(std::string_view reference) const;

  // Same scheme, host and effective port.
  bool sameOrigin(const Url& other) const;
  // localhost, 127.0.0.0/8 or ::1.
  bool isLoopbackHost() const;

  friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

 private:
  // `handle` is a parsed CURLU*.
  static std::optional<Url> fromHandle(void* handle);

  std::string text_;
  std::string scheme_;
  std::string host_;
  std::optional<int> port_;
  std::string path_;
};

}  // namespace platform::net
