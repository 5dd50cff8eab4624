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
  // The user name and password before the host ("user:password@"), percent-escapes decoded;
  // nothing when the URL names none.
  const std::optional<std::string>& user() const { return user_; }
  const std::optional<std::string>& password() const { return password_; }

  // `text` without the user name and password that libcurl would read from it, so that no
  // request hands them to libcurl (which would send them on its own, to whoever it talks to).
  // Text that is no URL, or names neither, comes back unchanged.
  static std::string withoutUserInfo(std::string_view text);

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
  std::optional<std::string> user_;
  std::optional<std::string> password_;
};

// `text`, a URL or not, with a user name and password before its host shown as
// "<credentials hidden>@" and its control characters escaped (withControlsEscaped): the form in
// which a URL may reach a log line or a message.
std::string withCredentialsHidden(std::string_view text);

}  // namespace platform::net
