#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

class Url;

// The hosts a proxy is not used for, as the no_proxy variable names them (the reading curl and
// the desktop share): entries separated by commas or white space, each a host name that also
// covers every name below it ("example.com" and ".example.com" both cover "example.com" and
// "a.example.com"; "*.example.com" is read the same way), or an IPv4 or IPv6 address with an
// optional "/bits" prefix length ("10.0.0.0/8", "::1", "[fd00::]/8"), optionally followed by
// ":port" to cover that port alone. An entry "*" covers every host. Names compare without regard
// to case or a trailing dot; an address matches only a host written as an address.
class NoProxyList {
 public:
  static NoProxyList parse(std::string_view text);

  bool matches(const Url& url) const;
  // `host` as a URL gives it: a name, an IPv4 address or an IPv6 address, bracketed or not.
  bool matches(std::string_view host, int port) const;

  bool empty() const { return !all_ && entries_.empty(); }

  friend bool operator==(const NoProxyList&, const NoProxyList&) = default;

 private:
  struct Entry {
    std::string host;  // lower case; a name without leading or trailing dots, an address bare
    std::optional<int> prefixBits;
    std::optional<int> port;

    friend bool operator==(const Entry&, const Entry&) = default;
  };

  bool all_ = false;
  std::vector<Entry> entries_;
};

}  // namespace platform::net
