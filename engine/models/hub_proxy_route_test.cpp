// Every kind of fetch as a user behind a proxy runs it: http_proxy and https_proxy name a proxy
// of another machine, no_proxy names this one, and a hub token is set. The process's shared
// session takes its proxies once, from the environment, when it is first used, so this program
// sets them before any test runs; each test then points the registry at a hub by one route or
// another.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "engine/models/authorized_fetch.h"
#include "engine/models/file_set_download.h"
#include "engine/models/hf_tree_lister.h"
#include "engine/models/hub_file_download.h"
#include "engine/models/hub_request.h"
#include "engine/models/repo_download.h"
#include "engine/models/testing/download_fixture.h"
#include "engine/models/testing/hub_test_support.h"
#include "platform/net/basic_authorization.h"
#include "platform/net/http_session.h"
#include "platform/net/testing/loopback_http_server.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::net::testing::LoopbackHttpServer;
using platform::net::testing::TestHttpRequest;
using platform::net::testing::TestHttpResponse;
using platform::net::testing::TestHub;
using testing::kVadModel;
using testing::kVadRepo;
using testing::readFile;

constexpr const char* kToken = "secret-token";
constexpr const char* kPassword = "s3cret-password";

// A plain-http proxy on the loopback interface standing in for one on another machine: it
// records every request it gets and passes it on to the hub it is told of, whatever host the
// request names.
class ForwardingProxy {
 public:
  ForwardingProxy()
      : server_([this](const TestHttpRequest& request) { return forward(request); }) {}

  std::string url() const { return server_.baseURL(); }

  void forwardTo(std::string base) {
    const std::lock_guard lock(mutex_);
    upstream_ = std::move(base);
    received_.clear();
  }
  std::vector<TestHttpRequest> received() const {
    const std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  TestHttpResponse forward(const TestHttpRequest& request) {
    std::string upstream;
    {
      const std::lock_guard lock(mutex_);
      received_.push_back(request);
      upstream = upstream_;
    }
    // A proxy is asked for an absolute URL; what follows its host goes to the hub.
    const auto scheme = request.target.find("://");
    const auto path =
        scheme == std::string::npos ? std::string::npos : request.target.find('/', scheme + 3);
    if (path == std::string::npos) return TestHub::status(400, "not a proxy request");
    platform::net::HttpRequest onward{upstream + request.target.substr(path), {}, 30};
    for (const char* name : {"Range", "If-Range", "Authorization"}) {
      if (const auto value = request.headers.value(name)) onward.headers.set(name, *value);
    }
    const platform::net::HttpResult result = platform::net::HttpSession().data(onward);
    TestHttpResponse response = TestHub::status(result.response.statusCode, result.body);
    for (const auto& [name, value] : result.response.headers.fields()) {
      if (name != "Content-Length" && name != "Connection") response.headers.add(name, value);
    }
    return response;
  }

  mutable std::mutex mutex_;
  std::string upstream_;
  std::vector<TestHttpRequest> received_;
  LoopbackHttpServer server_;  // last: stops before the state it reads goes
};

ForwardingProxy* theProxy = nullptr;

class ProxyEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    proxy_ = std::make_unique<ForwardingProxy>();
    theProxy = proxy_.get();
    ::setenv("http_proxy", proxy_->url().c_str(), 1);
    ::setenv("https_proxy", proxy_->url().c_str(), 1);
    ::setenv("no_proxy", "localhost,127.0.0.1", 1);
    ::unsetenv("NO_PROXY");
    DownloadUtils::sharedSession();
  }
  void TearDown() override {
    theProxy = nullptr;
    proxy_.reset();
  }

 private:
  std::unique_ptr<ForwardingProxy> proxy_;
};

[[maybe_unused]] const ::testing::Environment* const kProxyEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProxyEnvironment);

enum class Route { loopbackAddress, localhostName, anotherMachine };
enum class Kind { repository, fileSet, oneFile, inMemory, listing };

const char* routeName(Route route) {
  switch (route) {
    case Route::loopbackAddress:
      return "127.0.0.1";
    case Route::localhostName:
      return "localhost";
    case Route::anotherMachine:
      return "another machine";
  }
  return "";
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::repository:
      return "repository download";
    case Kind::fileSet:
      return "file-set download";
    case Kind::oneFile:
      return "one-file fetch";
    case Kind::inMemory:
      return "in-memory fetch";
    case Kind::listing:
      return "listing";
  }
  return "";
}

class HubProxyRouteTest : public testing::DownloadFixture,
                          public ::testing::WithParamInterface<std::tuple<Route, Kind>> {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    env_.set("HF_TOKEN", kToken);
    env_.unset("HUGGING_FACE_HUB_TOKEN");
    env_.unset("HUGGINGFACEHUB_API_TOKEN");
    theProxy->forwardTo(hub_.baseURL());
    addCompiledModel(kVadRepo, "main", kVadModel);
    hub_.addFile(kVadRepo, "main", "vocab.json", kVocabulary);
  }

  // The hub's address by the route: its loopback address, the name of this machine, or a name
  // of another machine (which only the proxy reaches, and passes on to the same hub).
  std::string baseURL(Route route) {
    const std::string port = platform::text::integerText(hub_.server().port());
    switch (route) {
      case Route::loopbackAddress:
        return hub_.baseURL();
      case Route::localhostName:
        return hub_.otherHostBaseURL();
      case Route::anotherMachine:
        return "http://hub.example:" + port;
    }
    return "";
  }

  void fetch(Kind kind) {
    const DownloadConfig config = quietConfig(2);
    const TransferContext context{{}, &clock_};
    testing::runOnVirtualTime(clock_, [&] {
      switch (kind) {
        case Kind::repository:
          DownloadUtils::downloadRepo(Repo::vad, models(), std::nullopt, {}, config, {},
                                      std::nullopt, context);
          break;
        case Kind::fileSet:
          DownloadUtils::downloadFiles(Repo::vad, kVadModel, models() / "set", config, {}, {},
                                       std::nullopt, context);
          break;
        case Kind::oneFile: {
          DownloadUtils::HubFile file;
          file.source.repoId = kVadRepo;
          file.path = "vocab.json";
          file.destination = models() / "one" / "vocab.json";
          DownloadUtils::ensureHubFile(file, config, context);
          break;
        }
        case Kind::inMemory:
          memoryBody_ = DownloadUtils::fetchFile(
              ModelRegistry::baseURL() + TestHub::resolveTarget(kVadRepo, "main", "vocab.json"),
              "vocab.json", 4, 1.0, context, config);
          break;
        case Kind::listing:
          listed_ = HFTreeLister::listFiles(
              kVadRepo, "main", "", [](const std::string&, bool) { return true; },
              DownloadUtils::sharedSession(),
              HFTreeLister::ListingOptions{HubEndpoint::registry(), config, context});
          break;
      }
    });
  }

  // What the fetch must leave: the hub's files with their bytes.
  void expectTheListedBytes(Kind kind) const {
    const std::string model = kVadModel;
    switch (kind) {
      case Kind::repository:
      case Kind::fileSet: {
        const fs::path folder =
            (kind == Kind::repository ? models() / "silero-vad" : models() / "set") / model;
        EXPECT_EQ(readFile(folder / "coremldata.bin"), "{\"model\":\"" + model + "\"}");
        EXPECT_EQ(readFile(folder / "model.onnx"), "onnx bytes of " + model);
        EXPECT_EQ(readFile(folder / "metadata.json"), "{}");
        break;
      }
      case Kind::oneFile:
        EXPECT_EQ(readFile(models() / "one" / "vocab.json"), kVocabulary);
        break;
      case Kind::inMemory:
        EXPECT_EQ(memoryBody_, kVocabulary);
        break;
      case Kind::listing:
        EXPECT_EQ(listed_.size(), 4u);
        break;
    }
  }

  // Another machine is reached through the proxy alone, and in plain http no request signs in
  // on the way; this machine is reached directly, and every request there carries `direct` as
  // its "Authorization".
  void expectSignedInOnlyStraightToThisMachine(Route route, const std::string& direct) const {
    const auto atTheHub = hub_.requests();
    const auto atTheProxy = theProxy->received();
    ASSERT_FALSE(atTheHub.empty());
    if (route == Route::anotherMachine) {
      EXPECT_EQ(atTheProxy.size(), atTheHub.size());
      for (const auto& request : atTheProxy) {
        EXPECT_FALSE(request.headers.contains("Authorization")) << request.target;
      }
      for (const auto& request : atTheHub) {
        EXPECT_FALSE(request.headers.contains("Authorization")) << request.target;
      }
    } else {
      EXPECT_EQ(atTheProxy.size(), 0u);
      for (const auto& request : atTheHub) {
        EXPECT_EQ(request.headers.value("Authorization"), direct) << request.target;
      }
    }
  }

  static inline const std::string kVocabulary = "{\"a\": 1}";
  testing::ScopedEnvironment env_;
  std::string memoryBody_;
  std::vector<RemoteFile> listed_;
};

TEST_P(HubProxyRouteTest, TheTokenTravelsOnlyStraightToThisMachine) {
  const auto [route, kind] = GetParam();
  ModelRegistry::setBaseURL(baseURL(route));

  fetch(kind);

  expectTheListedBytes(kind);
  expectSignedInOnlyStraightToThisMachine(route, std::string("Bearer ") + kToken);
}

// The hub's address may name a user and password ("http://user:secret@host:port"). They follow
// the token's rule: sent (as HTTP Basic, where no token is set) over https or straight to this
// machine, never to a proxy or in plain http to another machine; never written to the log.
TEST_P(HubProxyRouteTest, TheAddressCredentialsTravelOnlyStraightToThisMachine) {
  const auto [route, kind] = GetParam();
  env_.unset("HF_TOKEN");
  // A user of this test's own: the warning comes once per address and user in the process.
  static int tests = 0;
  const std::string user = "user" + platform::text::integerText(++tests);
  std::string base = baseURL(route);
  base.insert(std::string_view("http://").size(), user + ":" + kPassword + "@");
  ModelRegistry::setBaseURL(base);

  fetch(kind);

  expectTheListedBytes(kind);
  expectSignedInOnlyStraightToThisMachine(route,
                                          platform::net::basicAuthorization(user, kPassword));
  for (const auto& request : theProxy->received()) {
    EXPECT_EQ(request.target.find(kPassword), std::string::npos) << request.target;
  }
  if (route == Route::anotherMachine) {
    EXPECT_TRUE(logged("The user and password in the hub address " + baseURL(route) +
                       " are not sent: the hub is reached in plain http through a proxy, which "
                       "would read them. Give the address as https to sign in."));
  }
  for (const auto& line : messages()) {
    EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
  }
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Route, Kind>>& info) {
  std::string name =
      std::string(routeName(std::get<0>(info.param))) + " " + kindName(std::get<1>(info.param));
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    RoutesAndKinds, HubProxyRouteTest,
    ::testing::Combine(::testing::Values(Route::loopbackAddress, Route::localhostName,
                                         Route::anotherMachine),
                       ::testing::Values(Kind::repository, Kind::fileSet, Kind::oneFile,
                                         Kind::inMemory, Kind::listing)),
    caseName);

}  // namespace
}  // namespace corvane
