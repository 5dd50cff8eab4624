#include "engine/models/hub_request.h"

#include <gtest/gtest.h>

#include "engine/models/download_error.h"
#include "engine/models/hub_endpoint.h"
#include "engine/models/model_registry.h"
#include "engine/models/remote_file.h"
#include "engine/models/testing/hub_test_support.h"
#include "platform/net/basic_authorization.h"
#include "platform/net/http_session.h"
#include "platform/net/proxy_settings.h"

namespace corvane {
namespace {

class HubTokenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) {
      env_.unset(name);
    }
  }
  testing::ScopedEnvironment env_;
};

TEST_F(HubTokenTest, TheFirstVariableThatIsSetWinsEvenWhenEmpty) {
  EXPECT_EQ(DownloadUtils::accessToken(), std::nullopt);
  env_.set("HUGGINGFACEHUB_API_TOKEN", "third");
  EXPECT_EQ(DownloadUtils::accessToken(), "third");
  env_.set("HUGGING_FACE_HUB_TOKEN", "second");
  EXPECT_EQ(DownloadUtils::accessToken(), "second");
  env_.set("HF_TOKEN", "");
  EXPECT_EQ(DownloadUtils::accessToken(), "");
}

TEST_F(HubTokenTest, TheTokenGoesOnlyToTheConfiguredHubOverHttpsOrLoopbackHttp) {
  const struct {
    const char* base;
    const char* url;
    bool carries;
  } cases[] = {
      {"https://hub.example", "https://hub.example/org/m/resolve/main/a.bin", true},
      {"https://hub.example", "https://HUB.example:443/api/models/org/m/tree/main", true},
      {"https://hub.example", "https://cdn.example/a.bin", false},
      {"https://hub.example", "https://hub.example.evil.test/a.bin", false},
      {"https://hub.example", "https://hub.example:8443/a.bin", false},
      {"https://hub.example", "http://hub.example/a.bin", false},
      {"http://mirror.example", "http://mirror.example/a.bin", false},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/a.bin", true},
      {"http://127.0.0.1:8080", "http://localhost:8080/a.bin", false},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8081/a.bin", false},
      {"http://localhost:9", "http://localhost:9/x", true},
      {"not a url", "https://hub.example/a.bin", false},
  };
  env_.set("HF_TOKEN", "secret");
  for (const auto& c : cases) {
    ModelRegistry::setBaseURL(c.base);
    EXPECT_EQ(DownloadUtils::mayReceiveToken(c.url), c.carries) << c.base << " " << c.url;
    const auto request = DownloadUtils::authorizedRequest(c.url, 1800);
    EXPECT_EQ(request.headers.value("Authorization"),
              c.carries ? std::optional<std::string>("Bearer secret") : std::nullopt)
        << c.url;
    EXPECT_EQ(request.timeoutSeconds, 1800);
    EXPECT_EQ(request.url, c.url);
  }
}

// A token a caller configures for its own hub (the Whisper client's) follows the same rule as the
// environment's: only to that hub, over https or to a loopback host.
TEST_F(HubTokenTest, AConfiguredTokenFollowsTheSameRule) {
  env_.set("HF_TOKEN", "from-the-environment");
  const struct {
    const char* base;
    const char* url;
    bool carries;
  } cases[] = {
      {"https://mirror.example/", "https://mirror.example/r/resolve/main/a.bin", true},
      {"http://mirror.example", "http://mirror.example/r/resolve/main/a.bin", false},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/r/resolve/main/a.bin", true},
      {"https://mirror.example", "https://cdn.example/a.bin", false},
  };
  const platform::net::HttpSession direct;
  for (const auto& c : cases) {
    const HubEndpoint hub = HubEndpoint::at(c.base, "configured");
    EXPECT_EQ(hub.request(c.url, 60, direct).headers.value("Authorization"),
              c.carries ? std::optional<std::string>("Bearer configured") : std::nullopt)
        << c.base << " " << c.url;
  }
}

// Plain http keeps a token secret only on this machine: the route the session gives a request,
// not the URL alone, says whether it stays there.
TEST_F(HubTokenTest, PlainHttpCarriesTheTokenOnlyStraightToThisMachine) {
  using platform::net::NoProxyList;
  using platform::net::ProxyEndpoint;
  using platform::net::ProxySettings;
  const ProxyEndpoint proxy{"proxy.example", 3128};
  const struct {
    const char* name;
    const char* base;
    ProxySettings route;
    bool carries;
  } cases[] = {
      {"loopback, no proxy", "http://127.0.0.1:8080", {}, true},
      {"loopback behind a proxy", "http://127.0.0.1:8080", {proxy, proxy, {}}, true},
      {"loopback exempt by name",
       "http://localhost:8080",
       {proxy, proxy, NoProxyList::parse("localhost,127.0.0.1")},
       true},
      {"a mirror through a proxy", "http://mirror.lan:8080", {proxy, proxy, {}}, false},
      {"a mirror reached directly",
       "http://mirror.lan:8080",
       {proxy, proxy, NoProxyList::parse("mirror.lan")},
       false},
      {"https through a proxy", "https://hub.example", {proxy, proxy, {}}, true},
  };
  for (const auto& c : cases) {
    const HubEndpoint hub = HubEndpoint::at(c.base, "secret");
    const std::string url = std::string(c.base) + "/org/m/resolve/main/a.bin";
    EXPECT_EQ(hub.mayReceiveToken(url, c.route), c.carries) << c.name;
    const platform::net::HttpSession session(platform::net::HttpSessionConfiguration{c.route});
    EXPECT_EQ(hub.request(url, 60, session).headers.contains("Authorization"), c.carries) << c.name;
  }
}

// A user and password in the hub's address follow the token's rule, go where no token is set,
// and are never part of an address the endpoint forms or a request's URL.
TEST_F(HubTokenTest, TheAddressCredentialsFollowTheTokensRule) {
  using platform::net::basicAuthorization;
  using platform::net::ProxyEndpoint;
  using platform::net::ProxySettings;
  const ProxyEndpoint proxy{"proxy.example", 3128};
  const std::string basic = basicAuthorization("u", "p w");
  const struct {
    const char* name;
    const char* base;
    ProxySettings route;
    std::optional<std::string> token;
    std::optional<std::string> header;
  } cases[] = {
      {"https", "https://u:p%20w@hub.example", {}, std::nullopt, basic},
      {"https through a proxy",
       "https://u:p%20w@hub.example",
       {proxy, proxy, {}},
       std::nullopt,
       basic},
      {"loopback http", "http://u:p%20w@127.0.0.1:8080", {}, std::nullopt, basic},
      {"a mirror in plain http", "http://u:p%20w@mirror.lan:8080", {}, std::nullopt, std::nullopt},
      {"a mirror through a proxy",
       "http://u:p%20w@mirror.lan:8080",
       {proxy, proxy, {}},
       std::nullopt,
       std::nullopt},
      {"a token wins", "https://u:p%20w@hub.example", {}, "tok", "Bearer tok"},
  };
  for (const auto& c : cases) {
    if (c.token) {
      env_.set("HF_TOKEN", *c.token);
    } else {
      env_.unset("HF_TOKEN");
    }
    ModelRegistry::setBaseURL(c.base);
    const HubEndpoint hub = HubEndpoint::registry();
    EXPECT_EQ(hub.baseURL.find("p%20w"), std::string::npos) << c.name;
    const std::string url = hub.fileURL("org/m", "main", "a.bin");
    EXPECT_EQ(url.find('@'), std::string::npos) << c.name;
    const platform::net::HttpSession session(platform::net::HttpSessionConfiguration{c.route});
    // The URL a caller built from the registry's address, credentials and all, is sent without.
    const auto request =
        hub.request(std::string(c.base) + "/org/m/resolve/main/a.bin", 60, session);
    EXPECT_EQ(request.url, url) << c.name;
    EXPECT_EQ(request.headers.value("Authorization"), c.header) << c.name;
  }
}

TEST_F(HubTokenTest, AnEmptyTokenStillSendsTheBearerPrefix) {
  ModelRegistry::setBaseURL("https://hub.example");
  env_.set("HF_TOKEN", "");
  EXPECT_EQ(
      DownloadUtils::authorizedRequest("https://hub.example/x", 5).headers.value("Authorization"),
      "Bearer ");
  env_.unset("HF_TOKEN");
  EXPECT_FALSE(DownloadUtils::authorizedRequest("https://hub.example/x", 5)
                   .headers.contains("Authorization"));
}

TEST(NextPageTest, ReadsTheEntryWhoseRelationListsNext) {
  constexpr const char* kPage = "https://h.example/api/models/o/m/tree/main?cursor=0";
  const struct {
    const char* link;
    std::optional<std::string> next;
  } cases[] = {
      {R"(<https://h.example/p2>; rel="next")", "https://h.example/p2"},
      {R"(<https://h.example/p1>; rel="prev", <https://h.example/p3>; rel="next")",
       "https://h.example/p3"},
      {R"(<https://h.example/last>; rel="last")", std::nullopt},
      {R"(<https://h.example/x>)", std::nullopt},
      {R"(<https://h.example/Case?Cursor=AB>; REL=NEXT)", "https://h.example/Case?Cursor=AB"},
      {R"(<https://h.example/both>; rel="prev next")", "https://h.example/both"},
      {R"(<https://h.example/p2>; title="a"; rel=next; type="x")", "https://h.example/p2"},
      // A relative reference is resolved against the page's own address.
      {R"(</api/models/o/m/tree/main?cursor=1>; rel="next")",
       "https://h.example/api/models/o/m/tree/main?cursor=1"},
      {R"(<?cursor=2>; rel="next")", "https://h.example/api/models/o/m/tree/main?cursor=2"},
      {R"(<main?cursor=3>; rel="next")", "https://h.example/api/models/o/m/tree/main?cursor=3"},
      {R"(<../../m/tree/main?cursor=4>; rel="next")",
       "https://h.example/api/models/o/m/tree/main?cursor=4"},
      {R"(<//other.example/p>; rel="next")", "https://other.example/p"},
      // What cannot be resolved comes back as it stands, for the listing to refuse.
      {R"(<file:///etc/passwd>; rel="next")", "file:///etc/passwd"},
      {R"(<http://[::1>; rel="next")", "http://[::1"},
      {R"(no brackets; rel="next")", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    platform::net::HttpResponse response;
    response.headers.set("link", c.link);
    EXPECT_EQ(HFTreeLister::nextPageURL(response, kPage), c.next) << c.link;
  }
  EXPECT_EQ(HFTreeLister::nextPageURL(platform::net::HttpResponse{}, kPage), std::nullopt);
}

TEST(MarkupTest, LooksLikeHtmlAfterTrimmingAndLowerCasing) {
  const struct {
    std::string body;
    bool html;
  } cases[] = {
      {"\n\r\n   <!DOCTYPE HTML><html>", true},
      {"<html><body>", true},
      {"<HEAD><title>", true},
      {"[{\"path\":\"a\"}]", false},
      {"{\"error\":\"x\"}", false},
      {"<?xml version=\"1.0\"?><Error/>", false},
      {"", false},
      {std::string(600, ' ') + "<html>", false},  // beyond the 512-byte window
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DownloadUtils::looksLikeHTML(std::string_view(c.body)), c.html) << c.body;
  }
}

std::string rejectionSnippet(std::string_view body) {
  try {
    HFTreeLister::rejectHTMLResponse(body, "dir");
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadErrorKind::htmlErrorResponse);
    EXPECT_EQ(error.path(), "dir");
    return "rejected:" + error.snippet();
  }
  return "accepted";
}

TEST(MarkupTest, ListingPagesStartingWithAnAngleBracketAreRejected) {
  const std::string xml = "<Error><Code>SlowDown</Code><Message>" + std::string(200, 'm');
  EXPECT_EQ(rejectionSnippet("  " + xml), "rejected:" + xml.substr(0, 100));
  EXPECT_EQ(rejectionSnippet("[]"), "accepted");
  EXPECT_EQ(rejectionSnippet("{\"a\":1}"), "accepted");
  // A 512-byte window that ends inside a two-byte character is not strict UTF-8: only the
  // markup markers decide.
  const std::string cut = std::string(511, ' ') + "\xc3\xa9";
  EXPECT_EQ(rejectionSnippet(cut), "accepted");
  EXPECT_EQ(rejectionSnippet("<html>" + std::string(505, 'x') + "\xc3\xa9"), "rejected:");
  EXPECT_EQ(rejectionSnippet("<x>" + std::string(508, 'x') + "\xc3\xa9"), "accepted");
}

TEST(RemoteFileTest, EqualityComparesPathSizeAndTheKindOfContentId) {
  const RemoteFile lfs{"a", 3, RemoteFile::ContentID::lfsSHA256("ab")};
  EXPECT_EQ(lfs, (RemoteFile{"a", 3, RemoteFile::ContentID::lfsSHA256("ab")}));
  EXPECT_NE(lfs, (RemoteFile{"a", 3, RemoteFile::ContentID::gitBlobSHA1("ab")}));
  EXPECT_NE(lfs, (RemoteFile{"a", 3, std::nullopt}));
  EXPECT_NE(lfs, (RemoteFile{"a", 4, RemoteFile::ContentID::lfsSHA256("ab")}));
  EXPECT_EQ((RemoteFile{"a", -1, std::nullopt}), (RemoteFile{"a", -1, std::nullopt}));
}

TEST(OfflineModeTest, IsOffAtStartAndSettable) {
  EXPECT_FALSE(DownloadUtils::offlineMode());
  DownloadUtils::setOfflineMode(true);
  EXPECT_TRUE(DownloadUtils::offlineMode());
  EXPECT_TRUE(ModelHub::offlineMode());
  ModelHub::setOfflineMode(false);
  EXPECT_FALSE(DownloadUtils::offlineMode());
}

}  // namespace
}  // namespace corvane
