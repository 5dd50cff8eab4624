#include "platform/net/redirect.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/net/net_error.h"
#include "platform/net/url.h"

namespace platform::net {
namespace {

TEST(RedirectTest, LeadsOnWithinHttpsOrUpButNeverDownToPlainHttp) {
  const struct {
    const char* from;
    const char* location;
    std::optional<std::string> next;  // nothing: refused
    bool keepsAuthorization = false;
    NetErrorKind refusal = NetErrorKind::insecureRedirect;
  } cases[] = {
      {"https://hub.example/a", "/b", "https://hub.example/b", true},
      {"https://hub.example/a", "https://cdn.example/b?sig=1", "https://cdn.example/b?sig=1"},
      {"https://hub.example/a", "//cdn.example/b", "https://cdn.example/b"},
      {"https://hub.example/a", "https://u:p@cdn.example/b", "https://cdn.example/b"},
      {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b", "http://127.0.0.1:8080/b", true},
      {"http://127.0.0.1:8080/a", "https://hub.example/b", "https://hub.example/b"},
      // Down to plain http, on the same host or another, however the scheme is spelled.
      {"https://hub.example/a", "http://hub.example/b", std::nullopt},
      {"https://hub.example/api/tree", "HTTP://cdn.example/b", std::nullopt},
      {"https://hub.example:8443/a", "http://hub.example:8443/b", std::nullopt},
      {"https://hub.example/a", "http://[::1", std::nullopt, false,
       NetErrorKind::badServerResponse},
  };
  for (const auto& c : cases) {
    const auto from = Url::parse(c.from);
    ASSERT_TRUE(from) << c.from;
    HttpHeaders headers;
    headers.set("Authorization", "Bearer secret");
    if (!c.next) {
      try {
        redirectTarget(*from, c.location, headers);
        ADD_FAILURE() << c.location << " was followed";
      } catch (const NetError& error) {
        EXPECT_EQ(error.kind(), c.refusal) << c.location;
      }
      continue;
    }
    EXPECT_EQ(redirectTarget(*from, c.location, headers), *c.next) << c.location;
    EXPECT_EQ(headers.contains("Authorization"), c.keepsAuthorization) << c.location;
  }
}

TEST(RedirectTest, ARefusalNamesBothAddresses) {
  HttpHeaders headers;
  try {
    redirectTarget(*Url::parse("https://hub.example/api/models/m/tree/main"),
                   "http://u:p@mirror.example/tree", headers);
    FAIL() << "followed";
  } catch (const NetError& error) {
    EXPECT_STREQ(error.what(),
                 "Refusing the redirect from https://hub.example/api/models/m/tree/main to the "
                 "unencrypted http://<credentials hidden>@mirror.example/tree");
  }
}

}  // namespace
}  // namespace platform::net
