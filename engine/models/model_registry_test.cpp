#include "engine/models/model_registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/log/capture_sink.h"

namespace corvane {
namespace {

// Sets or clears an environment variable for one test and restores it afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) previous_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (previous_) {
      setenv(name_, previous_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

class ModelRegistryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ModelRegistry::setRepoIdOverrides({});
    ModelRegistry::setRevisionOverrides({});
  }
};

struct RepoIdCase {
  std::string id;
  std::string expected;
};

TEST_F(ModelRegistryTest, RepoIdOverridesMatchWholeSegmentsLongestFirst) {
  ModelRegistry::setRepoIdOverrides({{"CorvaneLabs", "mirror-org"},
                                     {"CorvaneLabs/parakeet-ctc-110m-coreml", "solo/ctc"},
                                     {"a", "A"},
                                     {"a/b", "AB"},
                                     {"Trailing/", "T"}});
  const RepoIdCase cases[] = {
      {"CorvaneLabs/vad-coreml", "mirror-org/vad-coreml"},
      {"CorvaneLabs", "mirror-org"},
      {"CorvaneLabsX/parakeet-ctc-110m-coreml", "CorvaneLabsX/parakeet-ctc-110m-coreml"},
      {"CorvaneLabs/parakeet-ctc-110m-coreml", "solo/ctc"},
      {"CorvaneLabs/parakeet-ctc-110m-coreml-extra", "mirror-org/parakeet-ctc-110m-coreml-extra"},
      {"a/b/c", "AB/c"},
      {"Trailing/", "T"},
      {"Trailing/x", "Trailing/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModelRegistry::resolveRepoId(c.id), c.expected) << c.id;
  }
}

TEST_F(ModelRegistryTest, RevisionOverrideAppliesToTheOrganisation) {
  EXPECT_EQ(ModelRegistry::resolveRevision("CorvaneLabs/parakeet-ctc-110m-coreml", "main"), "main");
  ModelRegistry::setRevisionOverrides({{"CorvaneLabs", "stable"}});
  EXPECT_EQ(ModelRegistry::resolveRevision("CorvaneLabs/parakeet-ctc-110m-coreml", "main"),
            "stable");
  EXPECT_EQ(ModelRegistry::resolveRevision("Other/repo", "main"), "main");
}

TEST_F(ModelRegistryTest, BaseURLPrefersRegistryThenModelRegistryThenPublicHub) {
  {
    ScopedEnvironment registry("REGISTRY_URL", std::nullopt);
    ScopedEnvironment model("MODEL_REGISTRY_URL", std::nullopt);
    EXPECT_EQ(ModelRegistry::baseURL(), ModelRegistry::kPublicHubURL);
  }
  {
    ScopedEnvironment registry("REGISTRY_URL", std::nullopt);
    ScopedEnvironment model("MODEL_REGISTRY_URL", "http://model.example");
    EXPECT_EQ(ModelRegistry::baseURL(), "http://model.example");
  }
  {
    ScopedEnvironment registry("REGISTRY_URL", "http://registry.example/");
    ScopedEnvironment model("MODEL_REGISTRY_URL", "http://model.example");
    EXPECT_EQ(ModelRegistry::baseURL(), "http://registry.example/");
    // A trailing slash is kept as given.
    EXPECT_EQ(ModelRegistry::resolveFileURL("o/r", "f.json", "main"),
              "http://registry.example//o/r/resolve/main/f.json");
  }
  {
    ScopedEnvironment registry("REGISTRY_URL", "");
    ScopedEnvironment model("MODEL_REGISTRY_URL", std::nullopt);
    EXPECT_EQ(ModelRegistry::baseURL(), "");
    EXPECT_THROW(ModelRegistry::apiModelsURL("o/r", "tree/main"), ModelRegistry::Error);
  }
}

// The hub a line names is the one asked: a mirror by its host and port, never its password.
TEST_F(ModelRegistryTest, AHubIsNamedByItsHostUnlessItIsThePublicOne) {
  const struct {
    std::string baseURL;
    std::string name;
  } cases[] = {
      {std::string(ModelRegistry::kPublicHubURL), "HuggingFace"},
      {"http://127.0.0.1:8080", "the model hub at 127.0.0.1:8080"},
      {"https://mirror.lan/hub/", "the model hub at mirror.lan"},
      {"https://ann:secret@mirror.lan", "the model hub at mirror.lan"},
      {"not a url", "the model hub at not a url"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModelRegistry::hubName(c.baseURL, "HuggingFace"), c.name) << c.baseURL;
  }
}

TEST_F(ModelRegistryTest, UrlFormsJoinTheirPiecesAndOnlyModelsMapIds) {
  ScopedEnvironment registry("REGISTRY_URL", "http://127.0.0.1:8080");
  ModelRegistry::setRepoIdOverrides({{"CorvaneLabs", "mirror"}});
  EXPECT_EQ(ModelRegistry::resolveFileURL("CorvaneLabs/r", "dir/a.bin", "main"),
            "http://127.0.0.1:8080/mirror/r/resolve/main/dir/a.bin");
  EXPECT_EQ(ModelRegistry::apiModelsURL("CorvaneLabs/r", "tree/main/sub"),
            "http://127.0.0.1:8080/api/models/mirror/r/tree/main/sub");
  EXPECT_EQ(ModelRegistry::apiDatasetsURL("CorvaneLabs/d", "x"),
            "http://127.0.0.1:8080/api/datasets/CorvaneLabs/d/x");
  EXPECT_EQ(ModelRegistry::resolveDatasetFileURL("CorvaneLabs/d", "x.json", "v1"),
            "http://127.0.0.1:8080/datasets/CorvaneLabs/d/resolve/v1/x.json");
  EXPECT_EQ(ModelRegistry::datasetResolveBase("CorvaneLabs/d", "v1"),
            "http://127.0.0.1:8080/datasets/CorvaneLabs/d/resolve/v1");
}

TEST_F(ModelRegistryTest, UnparsableUrlCarriesTheWholeString) {
  const struct {
    const char* base;
    const char* message;
  } cases[] = {
      {"http://127.0.0.1:8080",
       "Invalid URL construction: http://127.0.0.1:8080/o/r/resolve/main/a file.bin"},
      // The string keeps the address's password; the message never shows it.
      {"http://user:secret@127.0.0.1:8080",
       "Invalid URL construction: http://<credentials hidden>@127.0.0.1:8080/o/r/resolve/main/a "
       "file.bin"},
  };
  for (const auto& c : cases) {
    ScopedEnvironment registry("REGISTRY_URL", c.base);
    try {
      ModelRegistry::resolveFileURL("o/r", "a file.bin", "main");
      ADD_FAILURE() << "a space must not pass";
    } catch (const ModelRegistry::Error& error) {
      EXPECT_EQ(error.kind(), ModelRegistry::ErrorKind::invalidURL);
      EXPECT_EQ(error.text(), std::string(c.base) + "/o/r/resolve/main/a file.bin");
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

struct ProxyCase {
  std::optional<std::string> https;
  std::optional<std::string> http;
  std::optional<platform::net::ProxySettings> expected;
  std::vector<std::string> messages;
  std::optional<std::string> noProxy = std::nullopt;
  std::optional<std::string> upperNoProxy = std::nullopt;
};

TEST_F(ModelRegistryTest, ProxyDictionaryFromTheEnvironment) {
  using ProxyDictionary = platform::net::ProxySettings;
  using platform::net::NoProxyList;
  using platform::net::ProxyEndpoint;
  const ProxyCase cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, {}},
      {"http://proxy.example",
       std::nullopt,
       std::nullopt,
       {"Invalid HTTPS proxy URL: http://proxy.example"}},
      {"", std::nullopt, std::nullopt, {"Invalid HTTPS proxy URL: "}},
      {"http://secure.example:3128",
       "http://user:pw@plain.example:8080/path",
       ProxyDictionary{
           ProxyEndpoint{"secure.example", 3128}, ProxyEndpoint{"plain.example", 8080}, {}},
       {"Configured HTTPS proxy: secure.example:3128", "Configured HTTP proxy: plain.example:8080",
        "The HTTP proxy URL names a user and password; they are not used, and the proxy is asked "
        "without them."}},
      // Credentials never reach the log.
      {"http://alice:secret@proxy.invalid",
       std::nullopt,
       std::nullopt,
       {"Invalid HTTPS proxy URL: http://<credentials hidden>@proxy.invalid"}},
      {"alice:secret@proxy.invalid/x?y@z",
       std::nullopt,
       std::nullopt,
       {"Invalid HTTPS proxy URL: <credentials hidden>@proxy.invalid/x?y@z"}},
      {"nonsense",
       "http://plain.example:8080",
       ProxyDictionary{std::nullopt, ProxyEndpoint{"plain.example", 8080}, {}},
       {"Invalid HTTPS proxy URL: nonsense", "Configured HTTP proxy: plain.example:8080"}},
      // The hosts the proxies are not used for: no_proxy, else NO_PROXY.
      {std::nullopt,
       "http://plain.example:8080",
       ProxyDictionary{std::nullopt, ProxyEndpoint{"plain.example", 8080},
                       NoProxyList::parse("localhost,127.0.0.1,.lan")},
       {"Configured HTTP proxy: plain.example:8080",
        "Not using the proxies for: localhost,127.0.0.1,.lan"},
       "localhost,127.0.0.1,.lan",
       "ignored.example"},
      {"http://secure.example:3128",
       std::nullopt,
       ProxyDictionary{ProxyEndpoint{"secure.example", 3128}, std::nullopt,
                       NoProxyList::parse("mirror.lan:8080")},
       {"Configured HTTPS proxy: secure.example:3128",
        "Not using the proxies for: mirror.lan:8080"},
       std::nullopt,
       "mirror.lan:8080"},
      // A lower-case variable that is set wins even when empty.
      {std::nullopt,
       "http://plain.example:8080",
       ProxyDictionary{std::nullopt, ProxyEndpoint{"plain.example", 8080}, {}},
       {"Configured HTTP proxy: plain.example:8080"},
       "",
       "mirror.lan"},
      // Without a proxy there is nothing to bypass.
      {std::nullopt, std::nullopt, std::nullopt, {}, "localhost", "localhost"},
  };
  for (const auto& c : cases) {
    ScopedEnvironment https("https_proxy", c.https);
    ScopedEnvironment http("http_proxy", c.http);
    ScopedEnvironment noProxy("no_proxy", c.noProxy);
    ScopedEnvironment upperNoProxy("NO_PROXY", c.upperNoProxy);
    platform::log::ScopedCaptureSink sink;
    EXPECT_EQ(ModelRegistry::proxyDictionary(), c.expected);
    std::vector<std::string> messages;
    for (const auto& record : sink.records()) {
      EXPECT_EQ(record.category, "ModelRegistry");
      messages.push_back(record.message);
    }
    EXPECT_EQ(messages, c.messages);
  }
}

// Kept last: the override lasts for the rest of the process.
TEST_F(ModelRegistryTest, OverrideBeatsTheEnvironment) {
  ScopedEnvironment registry("REGISTRY_URL", "http://registry.example");
  ModelRegistry::setBaseURL("http://127.0.0.1:9");
  EXPECT_EQ(ModelRegistry::baseURL(), "http://127.0.0.1:9");
}

}  // namespace
}  // namespace corvane
