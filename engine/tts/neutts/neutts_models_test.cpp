#include "engine/tts/neutts/neutts_models.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/models/download_error.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "engine/models/testing/download_fixture.h"
#include "engine/models/testing/hub_test_support.h"
#include "engine/tts/neutts/neutts_bpe_tokenizer.h"
#include "engine/tts/neutts/neutts_manager.h"
#include "engine/tts/neutts/testing/neutts_test_files.h"
#include "platform/error/error.h"
#include "platform/json/json.h"
#include "platform/ml/ml_compute_units.h"
#include "platform/ml/ml_model.h"

namespace corvane {
namespace neutts_models_test {
namespace {

namespace fs = std::filesystem;
using platform::net::testing::TestHttpResponse;
using platform::net::testing::TestHub;

class NeuTtsModelsTest : public testing::DownloadFixture {
 protected:
  fs::path repoDir() const { return models() / "neutts-2e"; }
  std::string speakerTarget(const std::string& speaker) const {
    return TestHub::resolveTarget(repoId(Repo::neuTts), "main", "samples/" + speaker + ".json");
  }
  std::size_t speakerRequests() const {
    std::size_t count = 0;
    for (const auto& request : hub_.requests()) {
      if (request.target.find("/samples/") != std::string::npos) ++count;
    }
    return count;
  }
  NeuTtsModels load() { return NeuTtsModels::downloadAndLoad(models(), nullptr); }

  DownloadError speakerFailure() {
    try {
      load();
    } catch (const DownloadError& error) {
      return error;
    }
    ADD_FAILURE() << "loaded";
    return DownloadError::invalidResponse();
  }
};

TEST_F(NeuTtsModelsTest, DownloadsOnceThenLoadsFromTheCache) {
  neutts_test_files::publish(hub_);
  const NeuTtsModels first = load();
  EXPECT_TRUE(logged("Downloading NeuTTS-2E CoreML assets from HuggingFace\u2026"));
  EXPECT_EQ(first.repoDir, repoDir());
  EXPECT_EQ(first.tokenizer->tokenId("<|speech_0|>"), 320);
  EXPECT_EQ(first.prefill->configuration().computeUnits, platform::ml::MLComputeUnits::all);
  EXPECT_EQ(first.decode->configuration().computeUnits, platform::ml::MLComputeUnits::cpuAndGPU);
  EXPECT_EQ(first.codec->configuration().computeUnits,
            platform::ml::MLComputeUnits::cpuAndNeuralEngine);
  EXPECT_EQ(speakerRequests(), 4u);
  for (const char* speaker : {"emily", "paul", "sophie", "steven"}) {
    EXPECT_EQ(testing::readFile(repoDir() / "samples" / (std::string(speaker) + ".json")),
              testing::readFile(neutts_test_files::tinyRepository() / "samples" /
                                (std::string(speaker) + ".json")));
  }

  hub_.clearRequests();
  load();
  EXPECT_TRUE(logged("NeuTTS-2E assets found in cache at " + repoDir().string()));
  EXPECT_TRUE(hub_.requests().empty());
}

struct LeftoverCase {
  const char* name;
  std::function<void(const fs::path& repo)> damage;
};

// A model folder left by an interrupted download used to count as present, so loading failed on
// every start; now such a folder, like a missing speaker file, sends the repository download
// (which fetches only what is missing) and then the speakers' fetch for what is still missing.
TEST_F(NeuTtsModelsTest, FoldersLeftIncompleteAreDownloadedAgain) {
  neutts_test_files::publish(hub_);
  const std::string prefill(ModelNames::NeuTts::prefillModelFile);
  const LeftoverCase cases[] = {
      {"model file missing",
       [&](const fs::path& repo) { fs::remove(repo / prefill / "model.onnx"); }},
      {"partial model file",
       [&](const fs::path& repo) {
         fs::rename(repo / prefill / "model.onnx", repo / prefill / "model.onnx.partial");
       }},
      {"description missing",
       [&](const fs::path& repo) { fs::remove(repo / prefill / "coremldata.bin"); }},
      {"one speaker missing",
       [](const fs::path& repo) { fs::remove(repo / "samples" / "sophie.json"); }},
  };
  for (const LeftoverCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(repoDir());
    neutts_test_files::copyInto(models());
    c.damage(repoDir());
    EXPECT_FALSE(
        DownloadUtils::missingOrIncompleteModels(repoDir(), NeuTtsModels::requiredFiles()).empty());
    hub_.clearRequests();
    load();
    EXPECT_TRUE(
        DownloadUtils::missingOrIncompleteModels(repoDir(), NeuTtsModels::requiredFiles()).empty());
    EXPECT_GT(hub_.requests().size(), 0u);
    EXPECT_EQ(speakerRequests(), std::string(c.name) == "one speaker missing" ? 1u : 0u);
  }
}

struct SpeakerAnswerCase {
  const char* name;
  TestHttpResponse response;
  DownloadErrorKind kind;
};

TestHttpResponse withBody(int status, std::string body, std::string contentType) {
  TestHttpResponse response = TestHub::status(status, std::move(body));
  response.headers.set("Content-Type", contentType);
  return response;
}

// Any 2xx answer used to become a speaker file that was never fetched again; now only the file
// the hub lists, and only when it decodes as a speaker reference, is written.
TEST_F(NeuTtsModelsTest, SpeakerAnswersThatAreNoReferenceAreRefusedAndNotWritten) {
  neutts_test_files::publish(hub_);
  const SpeakerAnswerCase cases[] = {
      {"not found", TestHub::htmlPage(404), DownloadErrorKind::downloadFailed},
      {"no content", TestHub::status(204), DownloadErrorKind::invalidArtifact},
      {"empty", withBody(200, "", "application/json"), DownloadErrorKind::invalidArtifact},
      {"HTML page", TestHub::htmlPage(200), DownloadErrorKind::invalidArtifact},
      {"HTML labelled as text", withBody(200, "<html><body>Sign in</body></html>", "text/plain"),
       DownloadErrorKind::invalidArtifact},
      {"HTML content type", withBody(200, "{}", "text/html; charset=utf-8"),
       DownloadErrorKind::invalidArtifact},
      {"not the listed file", withBody(200, R"({"codes":"1 2","text":"x"})", "application/json"),
       DownloadErrorKind::invalidArtifact},
  };
  for (const SpeakerAnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(repoDir());
    // A 404 ends the fetch; the other answers are tried again, and get the same each time.
    const int attempts = c.kind == DownloadErrorKind::downloadFailed ? 1 : 4;
    for (int attempt = 0; attempt < attempts; ++attempt) {
      hub_.enqueue(speakerTarget("paul"), c.response);
    }
    const DownloadError error = speakerFailure();
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.path(), "samples/paul.json");
    // The speaker fetched before stays; the refused one is not there to be taken for cached.
    EXPECT_TRUE(fs::exists(repoDir() / "samples" / "emily.json"));
    EXPECT_FALSE(fs::exists(repoDir() / "samples" / "paul.json"));
    EXPECT_FALSE(fs::exists(repoDir() / "samples" / "sophie.json"));
  }
  // A file the hub itself lists that is no reference is refused by the reader's check.
  const std::string paul = "samples/paul.json";
  const std::string good = neutts_test_files::readText(neutts_test_files::tinyRepository() / paul);
  hub_.addFile(repoId(Repo::neuTts), "main", paul, R"({"codes":"1 2","text":"x"})");
  fs::remove_all(repoDir());
  EXPECT_THROW(load(), platform::json::JsonError);
  EXPECT_FALSE(fs::exists(repoDir() / paul));
  hub_.addFile(repoId(Repo::neuTts), "main", paul, good);
  // The next start fetches what is missing.
  load();
  EXPECT_TRUE(fs::exists(repoDir() / "samples" / "paul.json"));
}

TEST_F(NeuTtsModelsTest, TheDefaultFolderIsTheSynthesisCache) {
  testing::ScopedEnvironment environment;
  environment.set("XDG_CACHE_HOME", (models() / "cache").string());
  EXPECT_EQ(NeuTtsModels::defaultModelsDirectory(), models() / "cache" / "corvane" / "Models");
  EXPECT_TRUE(fs::is_directory(models() / "cache" / "corvane" / "Models"));
}

// A transfer that stalls is stopped by the caller; the next initialize picks the partial file
// up where it ended instead of starting again, and the engine then loads.
TEST_F(NeuTtsModelsTest, AStoppedDownloadResumesOnTheNextInitialize) {
  testing::ScopedEnvironment environment;
  environment.set("XDG_CACHE_HOME", (models() / "cache").string());
  neutts_test_files::publish(hub_);
  const std::string decode(ModelNames::NeuTts::decodeModelFile);
  const std::string target =
      TestHub::resolveTarget(repoId(Repo::neuTts), "main", decode + "/model.onnx");
  TestHttpResponse stall;
  stall.stallAfterBytes = 4000;
  hub_.enqueueShaped(target, stall);
  const fs::path partial =
      models() / "cache/corvane/Models/neutts-2e" / decode / "model.onnx.partial";

  NeuTtsManager manager;
  std::stop_source stop;
  // Progress comes as the bytes arrive: once the stalled file has its first bytes, stop.
  const ProgressHandler stopAtStall = [&](const DownloadProgress&) {
    std::error_code error;
    if (fs::exists(partial) && fs::file_size(partial, error) >= 4000) stop.request_stop();
  };
  EXPECT_THROW(manager.initialize(stopAtStall, stop.get_token()), platform::CancellationError);
  EXPECT_FALSE(manager.isAvailable());
  EXPECT_TRUE(fs::exists(partial));

  manager.initialize();
  EXPECT_TRUE(manager.isAvailable());
  EXPECT_FALSE(fs::exists(partial));
  const auto requests = hub_.requestsFor(target);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].headers.value("Range"), "bytes=4000-");
  EXPECT_TRUE(logged("NeuTTS-2E models ready"));
}

}  // namespace
}  // namespace neutts_models_test
}  // namespace corvane
