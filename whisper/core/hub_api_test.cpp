#include "whisper/core/hub_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/models/download_error.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "engine/models/testing/hub_faults.h"
#include "engine/models/testing/hub_test_support.h"
#include "platform/clock/virtual_clock.h"
#include "platform/files/read_file.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"

namespace hub_api_test {
namespace {

namespace fs = std::filesystem;
using ferrowind::HubApi;
using ferrowind::HubApiConfig;

constexpr const char* repo = "ferrowindinc/larkspur-coreml";

class HubApiTest : public ::testing::Test {
 protected:
  HubApiTest() {
    corvane::ModelRegistry::setBaseURL(hub.baseURL());
    corvane::ModelRegistry::setRepoIdOverrides({});
    corvane::DownloadUtils::setOfflineMode(false);
    hub.addFile(repo, "main", "openai_whisper-tiny/AudioEncoder.mlmodelc/model.onnx", "encoder");
    hub.addFile(repo, "main", "openai_whisper-tiny/config.json", "{}");
    hub.addFile(repo, "main", "openai_whisper-base/config.json", "{\"base\":1}");
    hub.addFile(repo, "main", "README.md", "readme");
  }

  HubApi client(bool offline = false) const {
    return HubApi(HubApiConfig{.downloadBase = base.path(), .offline = offline});
  }

  platform::net::testing::TestHub hub;
  platform::testing::TemporaryFolder base;
};

TEST_F(HubApiTest, PatternsMatchAcrossFoldersAsFnmatchDoes) {
  struct Case {
    std::vector<std::string> globs;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"*tiny/*"},
       {"openai_whisper-tiny/AudioEncoder.mlmodelc/model.onnx", "openai_whisper-tiny/config.json"}},
      {{"*/config.json"}, {"openai_whisper-base/config.json", "openai_whisper-tiny/config.json"}},
      {{"README.md", "*base*"}, {"README.md", "openai_whisper-base/config.json"}},
      {{"*large*"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    auto names = client().getFilenames(repo, "main", c.globs);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.expected) << (c.globs.empty() ? "" : c.globs.front());
  }
}

TEST_F(HubApiTest, ASnapshotFetchesTheMatchingFilesIntoTheRepositoryFolder) {
  std::vector<double> fractions;
  const fs::path folder =
      client().snapshot(repo, "main", {"*tiny/*"}, [&](double f) { fractions.push_back(f); });
  EXPECT_EQ(folder, base / "models" / repo);
  EXPECT_EQ(platform::files::readWholeFile(folder / "openai_whisper-tiny/config.json"), "{}");
  EXPECT_EQ(platform::files::readWholeFile(folder /
                                           "openai_whisper-tiny/AudioEncoder.mlmodelc/model.onnx"),
            "encoder");
  EXPECT_FALSE(fs::exists(folder / "openai_whisper-base"));
  ASSERT_FALSE(fractions.empty());
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);

  // A second snapshot finds the files finished and fetches nothing.
  hub.clearRequests();
  client().snapshot(repo, "main", {"*tiny/*"}, nullptr);
  for (const auto& request : hub.requests()) {
    EXPECT_EQ(request.target.find("/resolve/"), std::string::npos) << request.target;
  }
}

TEST_F(HubApiTest, OfflineAnswersOnlyFromFinishedSnapshots) {
  // Files an interrupted download left behind are no snapshot.
  const fs::path folder = base / "models" / repo;
  fs::create_directories(folder / "openai_whisper-tiny");
  std::ofstream(folder / "openai_whisper-tiny/config.json") << "{}";
  EXPECT_THROW(client(true).snapshot(repo, "main", {"*tiny/*"}, nullptr), std::runtime_error);
  EXPECT_TRUE(client(true).getFilenames(repo, "main", {"*tiny/*"}).empty());

  client().snapshot(repo, "main", {"*tiny/*"}, nullptr);
  hub.clearRequests();
  EXPECT_EQ(client(true).snapshot(repo, "main", {"*tiny/*"}, nullptr), folder);
  EXPECT_EQ(client(true).getFilenames(repo, "main", {"*/config.json"}),
            (std::vector<std::string>{"openai_whisper-tiny/config.json"}));
  EXPECT_THROW(client(true).snapshot(repo, "main", {"*base*"}, nullptr), std::runtime_error);
  EXPECT_TRUE(hub.requests().empty());
}

TEST_F(HubApiTest, AnotherEndpointServesListingAndFiles) {
  corvane::ModelRegistry::setBaseURL("http://127.0.0.1:9");
  HubApi other(HubApiConfig{.downloadBase = base.path(), .endpoint = hub.baseURL() + "/"});
  const fs::path folder = other.snapshot(repo, "main", {"README.md"}, nullptr);
  EXPECT_EQ(platform::files::readWholeFile(folder / "README.md"), "readme");
}

TEST_F(HubApiTest, TheConfiguredTokenGoesWithEveryFileRequest) {
  HubApi withToken(HubApiConfig{.downloadBase = base.path(), .token = "secret"});
  withToken.snapshot(repo, "main", {"README.md"}, nullptr);
  const auto requests = hub.requestsFor(hub.resolveTarget(repo, "main", "README.md"));
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().headers.value("Authorization"), "Bearer secret");
}

TEST_F(HubApiTest, EachFinishedFileIsRecordedAsItLands) {
  // The third file fails for good, as a kill would end the download there.
  hub.addFile(repo, "main", "openai_whisper-tiny/zz_last.bin", "last");
  hub.enqueue(hub.resolveTarget(repo, "main", "openai_whisper-tiny/zz_last.bin"),
              platform::net::testing::TestHub::status(404));
  EXPECT_ANY_THROW(client().snapshot(repo, "main", {"*tiny/*"}, nullptr));
  const fs::path folder = base / "models" / repo;
  EXPECT_EQ(HubApi::finishedFiles(folder),
            (std::vector<std::string>{"openai_whisper-tiny/AudioEncoder.mlmodelc/model.onnx",
                                      "openai_whisper-tiny/config.json"}));

  // The next snapshot fetches only what was not finished.
  hub.clearRequests();
  client().snapshot(repo, "main", {"*tiny/*"}, nullptr);
  std::vector<std::string> fetched;
  for (const auto& request : hub.requests()) {
    if (request.target.find("/resolve/") != std::string::npos) fetched.push_back(request.target);
  }
  EXPECT_EQ(fetched, (std::vector<std::string>{
                         hub.resolveTarget(repo, "main", "openai_whisper-tiny/zz_last.bin")}));
}

// The record of finished files is the snapshot's own: a listing that names it is refused before
// anything is fetched, and the record left by an earlier snapshot still stands.
TEST_F(HubApiTest, AListingThatNamesTheRecordOfFinishedFilesIsRefused) {
  client().snapshot(repo, "main", {"*tiny/*"}, nullptr);
  const fs::path folder = base / "models" / repo;
  const auto recorded = HubApi::finishedFiles(folder);
  hub.addFile(repo, "main", ".snapshot_finished", "README.md\n");
  hub.clearRequests();
  try {
    client().snapshot(repo, "main", {"*"}, nullptr);
    ADD_FAILURE() << "the snapshot took the hub's record";
  } catch (const corvane::DownloadError& error) {
    EXPECT_NE(std::string(error.what()).find(".snapshot_finished"), std::string::npos)
        << error.what();
  }
  for (const auto& request : hub.requests()) {
    EXPECT_EQ(request.target.find("/resolve/"), std::string::npos) << request.target;
  }
  EXPECT_EQ(HubApi::finishedFiles(folder), recorded);
}

// A recorded file is trusted only while it has the size the hub lists, and the snapshot ends
// with every listed file in place.
TEST_F(HubApiTest, AFinishedFileIsKeptOnlyWhileItFitsTheListingAndMustBeThereAtTheEnd) {
  const std::string config = "openai_whisper-tiny/config.json";
  const fs::path folder = base / "models" / repo;
  client().snapshot(repo, "main", {"*tiny/*"}, nullptr);

  hub.changeFile(repo, "main", config, "{\"changed\": true}");
  hub.clearRequests();
  client().snapshot(repo, "main", {"*tiny/*"}, nullptr);
  EXPECT_EQ(hub.requestsFor(hub.resolveTarget(repo, "main", config)).size(), 1u);
  EXPECT_EQ(platform::files::readWholeFile(folder / config), "{\"changed\": true}");

  fs::remove(folder / config);
  const auto takeAway = [&](double) { fs::remove(folder / config); };
  EXPECT_THROW(client().snapshot(repo, "main", {"*tiny/*"}, takeAway), fs::filesystem_error);
}

TEST_F(HubApiTest, TheDefaultBaseIsTheDocumentsHubFolder) {
  HubApi defaults(HubApiConfig{});
  EXPECT_EQ(defaults.downloadBase().filename(), "huggingface");
  EXPECT_EQ(defaults.localRepoLocation("openai/whisper-tiny"),
            defaults.downloadBase() / "models" / "openai" / "whisper-tiny");
}

// The snapshot as one kind of fetch against the faults every kind meets.
class HubApiFaultTest : public HubApiTest,
                        public ::testing::WithParamInterface<corvane::testing::HubFault> {};

TEST_P(HubApiFaultTest, TheSnapshotRefusesOrSurvivesTheFault) {
  using corvane::testing::HubFault;
  const HubFault fault = GetParam();
  const std::string path = "openai_whisper-tiny/config.json";
  const std::string content = "{\"the\": \"config the hub lists\"}";
  const fs::path destination = base / "models" / repo / path;
  platform::testing::TemporaryFolder elsewhere;
  const fs::path outside = elsewhere / "elsewhere.bin";
  corvane::testing::serveWithFault(hub, fault, repo, path, content, "openai_whisper-tiny",
                                   destination, outside);
  platform::clock::VirtualClock clock;
  const HubApi watched(HubApiConfig{.downloadBase = base.path(),
                                    .transfers = corvane::testing::configFor(fault),
                                    .clock = &clock});
  std::exception_ptr error;
  try {
    corvane::testing::runOnVirtualTime(
        clock, [&] { return watched.snapshot(repo, "main", {"*tiny/*"}, nullptr); });
  } catch (...) {
    error = std::current_exception();
  }

  if (corvane::testing::failsTheFetch(fault)) {
    EXPECT_TRUE(error);
    if (fault == HubFault::oversizedBody) {
      EXPECT_LT(hub.server().bytesSent(), 4 * corvane::testing::kOversizedExtra);
    }
    if (fault == HubFault::endlessBody) {
      EXPECT_LT(hub.server().bytesSent(), 4 * corvane::testing::kBoundedTransferBytes);
    }
    EXPECT_FALSE(fs::exists(destination));
    std::error_code missing;
    const auto partialSize = fs::file_size(destination.string() + ".partial", missing);
    if (!missing) {
      EXPECT_LE(partialSize, content.size());
    }
    EXPECT_TRUE(HubApi::finishedFiles(base / "models" / repo).empty() ||
                !std::ranges::count(HubApi::finishedFiles(base / "models" / repo), path));
    return;
  }
  ASSERT_FALSE(error);
  EXPECT_EQ(platform::files::readWholeFile(destination), content);
  EXPECT_EQ(hub.requestsFor(hub.resolveTarget(repo, "main", path)).size(),
            corvane::testing::fileRequestsFor(fault));
  for (const auto& request : hub.requests()) {
    EXPECT_EQ(request.target.find("evil"), std::string::npos) << request.target;
  }
  for (const auto& entry : fs::recursive_directory_iterator(base.path())) {
    EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos);
  }
  if (fault == HubFault::linkAtPartial) {
    EXPECT_EQ(platform::files::readWholeFile(outside), "someone else's file");
    EXPECT_FALSE(fs::is_symlink(destination));
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, HubApiFaultTest,
                         ::testing::ValuesIn(corvane::testing::allHubFaults()),
                         [](const ::testing::TestParamInfo<corvane::testing::HubFault>& info) {
                           std::string name = corvane::testing::faultName(info.param);
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace hub_api_test
