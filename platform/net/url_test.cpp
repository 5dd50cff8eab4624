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
