#include "app/transcription/cohere_vocabulary.h"

#include <QCoreApplication>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/dictation/testing/finished_task.h"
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
  QTemporaryDir dir;
  fs::path folder = fs::path(dir.path().toStdString()) / "cohere-transcribe" / "q8";
  std::vector<std::string> fetched;
  std::function<std::string(const std::string&)> answering(std::string body) {
    return [this, body](const std::string& url) {
      fetched.push_back(url);
      return body;
    };
  }
};

TEST_F(CohereVocabularyInstall, APresentVocabularyIsNotFetchedAgain) {
  fs::create_directories(folder);
  std::ofstream(folder / "vocab.json") << "{\"a\": 1}";
  installCohereVocabulary(folder, "https://hub/", answering("{}"));
  EXPECT_TRUE(fetched.empty());
  EXPECT_EQ(contentsOf(folder / "vocab.json"), "{\"a\": 1}");
}

TEST_F(CohereVocabularyInstall, AnAnswerThatIsNotAJsonObjectIsNeverKept) {
  for (const char* body : {"Entry not found", "[1, 2]", "{\"cut"}) {
    try {
      installCohereVocabulary(folder, "https://hub/", answering(body));
      ADD_FAILURE() << body;
    } catch (const corvane::DownloadError& error) {
      EXPECT_EQ(error.kind(), corvane::DownloadErrorKind::invalidArtifact);
    }
    EXPECT_FALSE(fs::exists(folder / "vocab.json")) << body;
  }
}

TEST_F(CohereVocabularyInstall, AVocabularyIsWrittenWhole) {
  installCohereVocabulary(folder, "https://hub/", answering("{\"<pad>\": 0}"));
  EXPECT_EQ(fetched, std::vector<std::string>{cohereVocabularyURL("https://hub/")});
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
    EXPECT_NE(std::string(e.what()).find("fetchFile(Cohere vocab.json)"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(fs::exists(vocabulary()));
  EXPECT_DOUBLE_EQ(manager->downloadProgress(), 0.0);
}

}  // namespace
}  // namespace sayl
