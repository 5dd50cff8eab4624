#include "platform/net/url.h"

#include <gtest/gtest.h>

namespace platform::net {
namespace {

struct ParseCase {
  const char* text;
  bool valid;
  const char* scheme;
  const char* host;
  std::optional<int> port;
  int effectivePort;
  const char* path;
};

class UrlParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UrlParseTest, ReadsSchemeHostPortAndPath) {
  const ParseCase& c = GetParam();
  const auto url = Url::parse(c.text);
  ASSERT_EQ(url.has_value(), c.valid) << c.text;
  if (!c.valid) return;
  EXPECT_EQ(url->scheme(), c.scheme);
  EXPECT_EQ(url->host(), c.host);
  EXPECT_EQ(url->port(), c.port);
  EXPECT_EQ(url->effectivePort(), c.effectivePort);
  EXPECT_EQ(url->path(), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlParseTest,
    ::testing::Values(
        ParseCase{"https://hub.example/api/models/a/b/tree/main", true, "https", "hub.example",
                  std::nullopt, 443, "/api/models/a/b/tree/main"},
        ParseCase{"HTTP://Proxy.Example:3128", true, "http", "proxy.example", 3128, 3128, "/"},
        ParseCase{"http://127.0.0.1:8080/a%20b", true, "http", "127.0.0.1", 8080, 8080, "/a b"},
        ParseCase{"proxy.example:3128", false, "", "", std::nullopt, 0, ""},
        ParseCase{"", false, "", "", std::nullopt, 0, ""},
        ParseCase{"https://", false, "", "", std::nullopt, 0, ""},
        ParseCase{"https://hub.example/has space", false, "", "", std::nullopt, 0, ""}));

TEST(UrlTest, ResolvesRelativeAndAbsoluteReferences) {
  const auto base = Url::parse("http://127.0.0.1:9/a/b/c?x=1");
  ASSERT_TRUE(base);
  EXPECT_EQ(base->resolve("/d")->text(), "http://127.0.0.1:9/d");
  EXPECT_EQ(base->resolve("e")->text(), "http://127.0.0.1:9/a/b/e");
  EXPECT_EQ(base->resolve("https://cdn.example/f")->text(), "https://cdn.example/f");
}

TEST(UrlTest, SameOriginComparesSchemeHostAndEffectivePort) {
  const auto hub = *Url::parse("https://hub.example/x");
  EXPECT_TRUE(hub.sameOrigin(*Url::parse("https://HUB.example:443/y")));
  EXPECT_FALSE(hub.sameOrigin(*Url::parse("http://hub.example/y")));
  EXPECT_FALSE(hub.sameOrigin(*Url::parse("https://hub.example:8443/y")));
  EXPECT_FALSE(hub.sameOrigin(*Url::parse("https://cdn.example/y")));
}

TEST(UrlTest, TakesUserInformationApartFromTheAddress) {
  const struct {
    const char* text;
    std::optional<std::string> user;
    std::optional<std::string> password;
    const char* without;
    const char* hidden;
  } cases[] = {
      {"http://alice:s%40cret@mirror.lan:8080/x?y@z", "alice", "s@cret",
       "http://mirror.lan:8080/x?y@z", "http://<credentials hidden>@mirror.lan:8080/x?y@z"},
      {"https://token@hub.example", "token", std::nullopt, "https://hub.example/",
       "https://<credentials hidden>@hub.example"},
      {"http://:pw@127.0.0.1:9/", "", "pw", "http://127.0.0.1:9/",
       "http://<credentials hidden>@127.0.0.1:9/"},
      // Nothing to take: the text comes back as it stands.
      {"https://hub.example/a@b", std::nullopt, std::nullopt, "https://hub.example/a@b",
       "https://hub.example/a@b"},
      {"HTTPS://Hub.Example/Path", std::nullopt, std::nullopt, "HTTPS://Hub.Example/Path",
       "HTTPS://Hub.Example/Path"},
  };
  for (const auto& c : cases) {
    const auto url = Url::parse(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->user(), c.user) << c.text;
    EXPECT_EQ(url->password(), c.password) << c.text;
    EXPECT_EQ(Url::withoutUserInfo(c.text), c.without) << c.text;
    EXPECT_EQ(withCredentialsHidden(c.text), c.hidden) << c.text;
    EXPECT_FALSE(Url::parse(Url::withoutUserInfo(c.text))->user()) << c.text;
  }
  // Text that is no URL: unchanged for a request (which refuses it), hidden for a log line.
  EXPECT_EQ(Url::withoutUserInfo("not a url"), "not a url");
  EXPECT_EQ(withCredentialsHidden("u:p@mirror lan/x"), "<credentials hidden>@mirror lan/x");
  // A link a server sent, shown: the line it stands in stays one line with no terminal commands.
  EXPECT_EQ(withCredentialsHidden("http://u:p@hub/next\r\n\x1b[2J"),
            "http://<credentials hidden>@hub/next\\r\\n\\x1b[2J");
  EXPECT_EQ(withCredentialsHidden("http://hub/\x1b]0;title\x07"), "http://hub/\\x1b]0;title\\x07");
}

TEST(UrlTest, RecognisesLoopbackHosts) {
  const struct {
    const char* text;
    bool loopback;
  } cases[] = {
      {"http://localhost:1/", true}, {"http://127.0.0.1/", true},
      {"http://127.9.8.7/", true},   {"http://[::1]:80/", true},
      {"http://128.0.0.1/", false},  {"http://localhost.example/", false},
      {"http://10.0.0.1/", false},   {"http://[::2]/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Url::parse(c.text)->isLoopbackHost(), c.loopback) << c.text;
  }
}

}  // namespace
}  // namespace platform::net
