#include "platform/net/no_proxy_list.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "platform/net/url.h"

namespace platform::net {
namespace {

struct Address {
  int family = 0;  // AF_INET or AF_INET6
  std::array<unsigned char, 16> bytes{};

  int bits() const { return family == AF_INET ? 32 : 128; }
};

std::optional<Address> addressOf(const std::string& text) {
  Address address;
  if (inet_pton(AF_INET, text.c_str(), address.bytes.data()) == 1) {
    address.family = AF_INET;
    return address;
  }
  if (inet_pton(AF_INET6, text.c_str(), address.bytes.data()) == 1) {
    address.family = AF_INET6;
    return address;
  }
  return std::nullopt;
}

bool samePrefix(const Address& a, const Address& b, int bits) {
  const int whole = bits / 8;
  if (!std::equal(a.bytes.begin(), a.bytes.begin() + whole, b.bytes.begin())) return false;
  const int rest = bits % 8;
  if (rest == 0) return true;
  const auto mask = static_cast<unsigned char>(0xff << (8 - rest));
  return (a.bytes[whole] & mask) == (b.bytes[whole] & mask);
}

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

std::optional<int> decimal(std::string_view digits, int maximum) {
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < 0 ||
      value > maximum) {
    return std::nullopt;
  }
  return value;
}

bool isSeparator(char c) { return c == ',' || std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view withoutBrackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return host;
}

// A name without the trailing dot of a fully qualified spelling.
std::string_view withoutTrailingDot(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name;
}

}  // namespace

NoProxyList NoProxyList::parse(std::string_view text) {
  NoProxyList list;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isSeparator(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !isSeparator(text[at])) ++at;
    std::string_view token = text.substr(start, at - start);
    if (token.empty()) continue;
    if (token == "*") {
      list.all_ = true;
      continue;
    }

    // "[address]" with anything after it, "host:port", or a bare IPv6 address (several ":").
    std::string_view host = token;
    std::string_view after;
    if (token.front() == '[') {
      const auto close = token.find(']');
      if (close == std::string_view::npos) continue;
      host = token.substr(1, close - 1);
      after = token.substr(close + 1);
    } else if (std::count(token.begin(), token.end(), ':') == 1) {
      const auto colon = token.find(':');
      host = token.substr(0, colon);
      after = token.substr(colon);
    }
    std::string_view bitsText;
    if (const auto slash = host.find('/'); slash != std::string_view::npos) {
      bitsText = host.substr(slash + 1);
      host = host.substr(0, slash);
    }
    if (after.starts_with('/')) {
      const auto colon = after.find(':');
      bitsText = after.substr(1, colon == std::string_view::npos ? colon : colon - 1);
      after = colon == std::string_view::npos ? std::string_view() : after.substr(colon);
    }

    Entry entry;
    if (!after.empty()) {
      if (after.front() != ':') continue;
      entry.port = decimal(after.substr(1), 65535);
      if (!entry.port) continue;
    }
    if (host.starts_with("*.")) host.remove_prefix(1);
    while (host.starts_with('.')) host.remove_prefix(1);
    host = withoutTrailingDot(host);
    if (host.empty()) continue;
    entry.host = lower(host);
    if (!bitsText.empty() || token.find('/') != std::string_view::npos) {
      const auto address = addressOf(entry.host);
      if (!address) continue;
      entry.prefixBits = decimal(bitsText, address->bits());
      if (!entry.prefixBits) continue;
    }
    list.entries_.push_back(std::move(entry));
  }
  return list;
}

bool NoProxyList::matches(const Url& url) const { return matches(url.host(), url.effectivePort()); }

bool NoProxyList::matches(std::string_view host, int port) const {
  if (all_) return true;
  const std::string bare = lower(withoutBrackets(host));
  const auto address = addressOf(bare);
  const std::string_view name = withoutTrailingDot(bare);
  for (const Entry& entry : entries_) {
    if (entry.port && *entry.port != port) continue;
    const auto listed = addressOf(entry.host);
    if (address) {
      if (listed && listed->family == address->family &&
          samePrefix(*listed, *address, entry.prefixBits.value_or(address->bits()))) {
        return true;
      }
    } else if (!listed && (name == entry.host ||
                           (name.size() > entry.host.size() && name.ends_with(entry.host) &&
                            name[name.size() - entry.host.size() - 1] == '.'))) {
      return true;
    }
  }
  return false;
}

}  // namespace platform::net
