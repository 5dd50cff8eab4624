#include "platform/net/no_proxy_list.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <string>
#include <vector>

#include "platform/net/proxy_settings.h"
#include "platform/net/url.h"

namespace platform::net {
namespace {

struct MatchCase {
  const char* list;
  const char* host;
  int port;
  bool matches;
};

class NoProxyListTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(NoProxyListTest, NamesTheHostsReachedWithoutAProxy) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(NoProxyList::parse(c.list).matches(c.host, c.port), c.matches)
      << "\"" << c.list << "\" for " << c.host << ":" << c.port;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoProxyListTest,
    ::testing::Values(
        // Host names and the names below them, whatever the case or a trailing dot.
        MatchCase{"example.com", "example.com", 80, true},
        MatchCase{"example.com", "mirror.example.com", 443, true},
        MatchCase{"example.com", "Mirror.EXAMPLE.com.", 443, true},
        MatchCase{"EXAMPLE.COM.", "example.com", 443, true},
        MatchCase{"example.com", "badexample.com", 80, false},
        MatchCase{"example.com", "example.com.evil.test", 80, false},
        MatchCase{"mirror.example.com", "example.com", 80, false},
        // Leading dots and the desktop's "*." read the same as the bare name.
        MatchCase{".example.com", "example.com", 80, true},
        MatchCase{".example.com", "a.b.example.com", 80, true},
        MatchCase{"*.example.com", "a.example.com", 80, true},
        MatchCase{"*.example.com", "example.com", 80, true},
        // Lists: commas, white space, empty entries.
        MatchCase{"localhost,127.0.0.1", "127.0.0.1", 8080, true},
        MatchCase{" a.test , ,b.test\tc.test ", "c.test", 80, true},
        MatchCase{"a.test,,b.test", "b.test", 80, true},
        MatchCase{"a.test,b.test", "c.test", 80, false}, MatchCase{"", "example.com", 80, false},
        MatchCase{" , ", "example.com", 80, false},
        // Everything.
        MatchCase{"*", "anything.example", 443, true}, MatchCase{" * ", "10.1.2.3", 443, true},
        MatchCase{"a.test,*", "b.test", 80, true}, MatchCase{"*a.test", "b.test", 80, false},
        // Ports: an entry with one covers that port alone.
        MatchCase{"mirror.test:8080", "mirror.test", 8080, true},
        MatchCase{"mirror.test:8080", "mirror.test", 443, false},
        MatchCase{"mirror.test:8080", "a.mirror.test", 8080, true},
        MatchCase{"mirror.test:", "mirror.test", 80, false},
        MatchCase{"mirror.test:http", "mirror.test", 80, false},
        MatchCase{"mirror.test:70000", "mirror.test", 70000, false},
        // IPv4 addresses, exactly or by prefix; never as a suffix of a name.
        MatchCase{"10.1.2.3", "10.1.2.3", 80, true}, MatchCase{"10.1.2.3", "10.1.2.4", 80, false},
        MatchCase{"10.0.0.0/8", "10.200.3.4", 80, true},
        MatchCase{"10.0.0.0/8", "11.0.0.1", 80, false},
        MatchCase{"192.168.1.0/23", "192.168.0.77", 80, true},
        MatchCase{"192.168.1.0/23", "192.168.2.1", 80, false},
        MatchCase{"10.0.0.0/8:3128", "10.9.9.9", 3128, true},
        MatchCase{"10.0.0.0/8:3128", "10.9.9.9", 80, false},
        MatchCase{"0.0.0.0/0", "203.0.113.9", 80, true},
        MatchCase{"10.0.0.0/33", "10.0.0.0", 80, false},
        MatchCase{"10.0.0.0/", "10.0.0.0", 80, false},
        MatchCase{"example.com/8", "example.com", 80, false},
        MatchCase{"2.3.4", "1.2.3.4", 80, false}, MatchCase{"1.2.3.4", "host.1.2.3.4", 80, false},
        // IPv6 addresses, bare or bracketed, with a prefix or a port.
        MatchCase{"::1", "[::1]", 80, true}, MatchCase{"::1", "::1", 80, true},
        MatchCase{"[::1]", "[::1]", 80, true}, MatchCase{"[::1]:8080", "[::1]", 8080, true},
        MatchCase{"[::1]:8080", "[::1]", 8081, false},
        MatchCase{"fd00::/8", "[fd12:3456::1]", 443, true},
        MatchCase{"[fd00::]/8", "[fd12:3456::1]", 443, true},
        MatchCase{"fd00::/8", "[fe80::1]", 443, false},
        MatchCase{"2001:db8::1", "[2001:DB8:0:0:0:0:0:1]", 443, true},
        // An address of one family never covers the other.
        MatchCase{"0.0.0.0/0", "[::1]", 80, false}, MatchCase{"::/0", "127.0.0.1", 80, false},
        // A name never covers an address, nor an address a name.
        MatchCase{"localhost", "127.0.0.1", 80, false},
        MatchCase{"127.0.0.1", "localhost", 80, false},
        MatchCase{"[unclosed", "unclosed", 80, false}));

struct RouteCase {
  const char* url;
  const char* noProxy;
  std::optional<ProxyEndpoint> proxy;
};

TEST(ProxyRouteTest, ARequestGoesThroughItsSchemesProxyUnlessItsHostIsExempt) {
  const ProxyEndpoint secure{"secure.proxy", 3128};
  const ProxyEndpoint plain{"plain.proxy", 8080};
  const RouteCase cases[] = {
      {"https://hub.example/a", "", secure},
      {"http://mirror.example/a", "", plain},
      {"ftp://mirror.example/a", "", std::nullopt},
      // This machine is never reached through a proxy, whatever the list says.
      {"http://127.0.0.1:8080/a", "", std::nullopt},
      {"http://127.9.9.9/a", "", std::nullopt},
      {"http://localhost:8080/a", "", std::nullopt},
      {"http://[::1]:8080/a", "", std::nullopt},
      {"https://localhost/a", "", std::nullopt},
      // Only loopback is exempt: the machine's own network addresses are hosts like any other.
      {"http://192.168.1.20:8080/a", "", plain},
      {"https://[fe80::1]/a", "", secure},
      // The list, for either scheme.
      {"http://mirror.lan:8080/a", "mirror.lan", std::nullopt},
      {"https://hub.example/a", ".example", std::nullopt},
      {"http://mirror.lan:8080/a", "mirror.lan:9090", plain},
      {"http://mirror.lan/a", "mirror.lan:80", std::nullopt},
      {"https://mirror.lan/a", "mirror.lan:80", secure},
      {"http://10.0.0.7:8080/a", "10.0.0.0/8", std::nullopt},
      {"http://hub.example/a", "*", std::nullopt},
  };
  for (const RouteCase& c : cases) {
    ProxySettings settings{secure, plain, NoProxyList::parse(c.noProxy)};
    const auto url = Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(settings.proxyFor(*url), c.proxy) << c.url << " with no_proxy " << c.noProxy;
  }
  // Without a proxy for the scheme there is nothing to bypass.
  EXPECT_EQ(ProxySettings{}.proxyFor(*Url::parse("https://hub.example/a")), std::nullopt);
}

// A hub at this machine's own network address goes through http_proxy unless no_proxy names it,
// as the README says and curl does.
TEST(ProxyRouteTest, ThisMachinesNetworkAddressesGoThroughTheProxy) {
  const ProxyEndpoint plain{"plain.proxy", 8080};
  std::vector<std::string> addresses;
  ifaddrs* interfaces = nullptr;
  ASSERT_EQ(::getifaddrs(&interfaces), 0);
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) {
      addresses.emplace_back(text);
    }
  }
  ::freeifaddrs(interfaces);
  const ProxySettings settings{std::nullopt, plain, {}};
  bool sawOne = false;
  for (const std::string& address : addresses) {
    const auto url = Url::parse("http://" + address + ":8080/api/models");
    ASSERT_TRUE(url) << address;
    if (url->isLoopbackHost()) continue;
    sawOne = true;
    EXPECT_EQ(settings.proxyFor(*url), plain) << address;
    const ProxySettings exempt{std::nullopt, plain, NoProxyList::parse(address)};
    EXPECT_EQ(exempt.proxyFor(*url), std::nullopt) << address;
  }
  if (!sawOne) GTEST_SKIP() << "this machine has no network address besides loopback";
}

}  // namespace
}  // namespace platform::net
