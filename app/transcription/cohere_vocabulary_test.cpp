#include "app/transcription/cohere_vocabulary.h"

#include <QCoreApplication>

#include <fstream>
#include <sstream>

#include "app/common/testing/finished_task.h"
#include "app/transcription/model_manager_test_fixture.h"
#include "engine/models/download_error.h"
#include "engine/models/hub_request.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::async::DetachedTask;
using sayl::testing::errorOf;

std::string contentsOf(const fs::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(CohereFileFilter, SkipsSourcePackagesAndTheFirstDecoderOnly) {
  const struct {
    const char* path;
    bool skipped;
  } cases[] = {
      {"q8/cohere_decoder_cache_external.mlmodelc/weights/weight.bin", true},
      {"q8/cohere_decoder_cache_external_v2.mlmodelc/weights/weight.bin", false},
      {"q8/cohere_encoder.mlpackage/Manifest.json", true},
      {"q8/cohere_encoder.mlmodelc/model.onnx", false},
      {"q8/COHERE_DECODER_CACHE_EXTERNAL.mlmodelc/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(skipsCohereFile(c.path), c.skipped) << c.path;
}

TEST(CohereVocabulary, AddressIsTheRepositoryRootAtMain) {
  EXPECT_EQ(cohereVocabularyURL("https://hub.example/"),
            "https://hub.example/CorvaneLabs/cohere-transcribe-03-2026-coreml/resolve/main/"
            "vocab.json");
}

class CohereVocabularyInstall : public ::testing::Test {
 protected:
  CohereVocabularyInstall() { corvane::DownloadUtils::setOfflineMode(false); }

  std::string base() const { return hub.baseURL() + "/"; }
  std::size_t fileRequests() const {
    return hub
        .requestsFor(platform::net::testing::TestHub::resolveTarget(std::string(cohereRepoId),
                                                                    "main", "vocab.json"))
        .size();
  }

  platform::net::testing::TestHub hub;
  QTemporaryDir dir;
  fs::path folder = fs::path(dir.path().toStdString()) / "cohere-transcribe" / "q8";
};

TEST_F(CohereVocabularyInstall, APresentVocabularyIsNotFetchedAgain) {
  fs::create_directories(folder);
  std::ofstream(folder / "vocab.json") << "{\"a\": 1}";
  installCohereVocabulary(folder, base());
  EXPECT_TRUE(hub.requests().empty());
  EXPECT_EQ(contentsOf(folder / "vocab.json"), "{\"a\": 1}");
}

TEST_F(CohereVocabularyInstall, AnAnswerThatIsNotAJsonObjectIsNeverKept) {
  for (const char* body : {"Entry not found", "[1, 2]", "{\"cut"}) {
    hub.addFile(std::string(cohereRepoId), "main", "vocab.json", body);
    try {
      installCohereVocabulary(folder, base());
      ADD_FAILURE() << body;
    } catch (const corvane::DownloadError& error) {
      EXPECT_EQ(error.kind(), corvane::DownloadErrorKind::invalidArtifact);
    }
    EXPECT_FALSE(fs::exists(folder / "vocab.json")) << body;
  }
}

TEST_F(CohereVocabularyInstall, AVocabularyIsWrittenWhole) {
  hub.addFile(std::string(cohereRepoId), "main", "vocab.json", "{\"<pad>\": 0}");
  installCohereVocabulary(folder, base());
  EXPECT_EQ(fileRequests(), 1u);
  EXPECT_EQ(contentsOf(folder / "vocab.json"), "{\"<pad>\": 0}");
}

// A copy an earlier build kept unchecked (an error page, a cut body) is fetched again.
TEST_F(CohereVocabularyInstall, AnUnusableCopyIsFetchedAgain) {
  hub.addFile(std::string(cohereRepoId), "main", "vocab.json", "{\"<pad>\": 0}");
  fs::create_directories(folder);
  std::ofstream(folder / "vocab.json") << "<!DOCTYPE html><html>Entry not found</html>";
  installCohereVocabulary(folder, base());
  EXPECT_EQ(contentsOf(folder / "vocab.json"), "{\"<pad>\": 0}");
}

// The manager's step against a loopback hub, through the engine's real fetch.
class CohereVocabularyFromHub : public sayl::testing::ModelManagerFixture {
 protected:
  ~CohereVocabularyFromHub() override { corvane::DownloadUtils::setOfflineMode(false); }

  // The fetch runs on another thread: pump the event loop until the step ends.
  void finish(const DetachedTask<void>& task) {
    ASSERT_TRUE(platform::testing::waitUntil(
        [&] {
          platform::async::testing::settle();
          return task.isFinished();
        },
        "the vocabulary step to end"));
  }

  ModelManagerEnvironment hubEnvironment() {
    ModelManagerEnvironment environment = this->environment();
    environment.hubBaseURL = hub.baseURL() + "/";
    return environment;
  }

  platform::net::testing::TestHub hub;
  fs::path vocabulary() const {
    return corvaneModels() / "cohere-transcribe" / "q8" / "vocab.json";
  }
};

TEST_F(CohereVocabularyFromHub, FetchesTheVocabularyAndCompletesTheProgress) {
  hub.addFile(std::string(cohereRepoId), "main", "vocab.json", "{\"hello\": 7}");
  manager = std::make_unique<ModelManager>(hubEnvironment());
  auto task = DetachedTask<void>::start([this] { return manager->installCohereVocabulary(); });
  finish(task);
  EXPECT_FALSE(errorOf(task));
  EXPECT_EQ(contentsOf(vocabulary()), "{\"hello\": 7}");
  EXPECT_DOUBLE_EQ(manager->downloadProgress(), 1.0);
}

// The fetch hangs on a hub that stops answering; the attempt's stop and the manager's end both
// end it at once instead of waiting on the hub.
TEST_F(CohereVocabularyFromHub, AStopOrTheManagersEndEndsAHangingFetch) {
  hub.addFile(std::string(cohereRepoId), "main", "vocab.json", "{\"hello\": 7}");
  const std::string target = platform::net::testing::TestHub::resolveTarget(
      std::string(cohereRepoId), "main", "vocab.json");
  platform::net::testing::TestHttpResponse silent;
  silent.stallAfterBytes = 0;
  hub.enqueueShaped(target, silent);
  hub.enqueueShaped(target, silent);
  const auto awaitRequests = [&](std::size_t count) {
    ASSERT_TRUE(platform::testing::waitUntil(
        [&] { return hub.requestsFor(target).size() >= count; }, "the vocabulary request"));
    ASSERT_EQ(hub.requestsFor(target).size(), count);
  };

  manager = std::make_unique<ModelManager>(hubEnvironment());
  std::stop_source attempt;
  auto stopped = DetachedTask<void>::start(
      [this, stop = attempt.get_token()] { return manager->installCohereVocabulary(stop); });
  awaitRequests(1);
  attempt.request_stop();
  finish(stopped);
  EXPECT_TRUE(errorOf(stopped));
  EXPECT_FALSE(fs::exists(vocabulary()));

  auto abandoned = DetachedTask<void>::start([this] { return manager->installCohereVocabulary(); });
  awaitRequests(2);
  manager.reset();  // returns once the fetch has ended
  EXPECT_FALSE(fs::exists(vocabulary()));
}

TEST_F(CohereVocabularyFromHub, OfflineModeRefusesTheFetchAndKeepsTheProgress) {
  corvane::DownloadUtils::setOfflineMode(true);
  manager = std::make_unique<ModelManager>(hubEnvironment());
  auto task = DetachedTask<void>::start([this] { return manager->installCohereVocabulary(); });
  finish(task);
  const auto error = errorOf(task);
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const corvane::DownloadError& e) {
    EXPECT_EQ(e.kind(), corvane::DownloadErrorKind::networkDisabled);
    EXPECT_NE(std::string(e.what()).find("download(vocab.json)"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(vocabulary()));
  EXPECT_DOUBLE_EQ(manager->downloadProgress(), 0.0);
}

}  // namespace
}  // namespace sayl
