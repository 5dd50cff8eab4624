#include "engine/tts/inflect/inflect_model_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine/models/model_cache.h"
#include "engine/models/model_names.h"
#include "engine/models/testing/download_fixture.h"
#include "engine/models/testing/hub_test_support.h"
#include "engine/tts/inflect/inflect_error.h"
#include "engine/tts/inflect/inflect_resource_downloader.h"
#include "engine/tts/inflect/testing/inflect_test_hub.h"
#include "platform/ml/ml_model.h"

namespace corvane {
namespace inflect_model_store_test {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

class InflectModelStoreTest : public testing::DownloadFixture {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    testing::publishInflectRepository(hub_, SAYL_INFLECT_TEST_MODELS);
  }

  fs::path repository(const char* variant = "micro") const {
    return models() / "inflect-v2-coreml" / variant;
  }
  std::vector<std::string> incomplete() const {
    return DownloadUtils::missingOrIncompleteModels(repository(),
                                                    ModelNames::Inflect::requiredModels());
  }
  std::size_t countOf(const std::string& message) const {
    const auto lines = messages();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), message));
  }
  InflectErrorKind failureOf(const std::function<void()>& work) {
    try {
      work();
    } catch (const InflectError& error) {
      lastMessage_ = error.what();
      return error.kind();
    }
    ADD_FAILURE() << "no error";
    return InflectErrorKind::notInitialized;
  }

  std::string lastMessage_;
};

TEST_F(InflectModelStoreTest, TheVariantsFolderIsDownloadedOnceThenFoundWhole) {
  const fs::path folder =
      InflectResourceDownloader::ensureModels(InflectVariant::micro, models(), recorder());
  EXPECT_EQ(folder, repository());
  EXPECT_TRUE(logged("Downloading Inflect micro CoreML models from HuggingFace\u2026"));
  EXPECT_TRUE(incomplete().empty());
  EXPECT_FALSE(fs::exists(repository("nano")));
  EXPECT_FALSE(reports().empty());
  EXPECT_DOUBLE_EQ(reports().back().fractionCompleted, 0.5);

  hub_.clearRequests();
  EXPECT_EQ(InflectResourceDownloader::ensureModels(InflectVariant::micro, models()), folder);
  EXPECT_TRUE(logged("Inflect micro models found in cache at " + folder.string()));
  EXPECT_TRUE(hub_.requests().empty());
}

// A folder that only bears a model's name used to count as the model, so a download cut short
// left a model that failed to load for ever. Whatever is missing or partial is fetched again.
TEST_F(InflectModelStoreTest, AModelFolderAnInterruptedDownloadLeftIsFetchedAgain) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
  };
  const std::vector<Case> cases{
      {"a bucket model missing",
       [](const fs::path& repo) { fs::remove_all(repo / "synthesizer_f640.mlmodelc"); }},
      {"the encoder without its description",
       [](const fs::path& repo) { fs::remove(repo / "encoder.mlmodelc" / "coremldata.bin"); }},
      {"a bucket without its network",
       [](const fs::path& repo) {
         fs::remove(repo / "synthesizer_f2048.mlmodelc" / "model.onnx");
       }},
      {"the encoder's network still partial",
       [](const fs::path& repo) {
         fs::rename(repo / "encoder.mlmodelc" / "model.onnx",
                    repo / "encoder.mlmodelc" / "model.onnx.partial");
       }},
      {"an empty model folder",
       [](const fs::path& repo) {
         fs::remove_all(repo / "synthesizer_f256.mlmodelc");
         fs::create_directories(repo / "synthesizer_f256.mlmodelc");
       }},
  };
  InflectResourceDownloader::ensureModels(InflectVariant::micro, models());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil(repository());
    EXPECT_FALSE(incomplete().empty());
    hub_.clearRequests();
    InflectResourceDownloader::ensureModels(InflectVariant::micro, models());
    EXPECT_GT(fileRequests(), 0u);
    EXPECT_TRUE(incomplete().empty());
  }
  InflectModelStore store(InflectVariant::micro, models(), MLComputeUnits::all);
  store.loadIfNeeded();
  EXPECT_EQ(store.synthesizer(2000).frames, 2048);
}

// The watchdog gives up on a transfer that stalls, the retries stall too, and the store fails;
// the next load resumes the model from the bytes it had and succeeds.
TEST_F(InflectModelStoreTest, AStalledDownloadFailsAndTheNextLoadResumesIt) {
  const std::string target = platform::net::testing::TestHub::resolveTarget(
      testing::kInflectRepo, "main", "micro/encoder.mlmodelc/model.onnx");
  platform::net::testing::TestHttpResponse stall;
  stall.stallAfterBytes = 100;
  for (int attempt = 0; attempt < 4; ++attempt) hub_.enqueueShaped(target, stall);
  InflectModelStore store(InflectVariant::micro, models(), MLComputeUnits::all);
  EXPECT_EQ(failureOf([&] {
              runAdvancing([&] { store.loadIfNeeded({}, TransferContext{{}, &clock_}); });
            }),
            InflectErrorKind::downloadFailed);
  EXPECT_NE(lastMessage_.find("stalled"), std::string::npos) << lastMessage_;
  const std::vector<std::string> left = incomplete();
  EXPECT_NE(std::find(left.begin(), left.end(), "encoder.mlmodelc"), left.end());
  EXPECT_TRUE(fs::exists(repository() / "encoder.mlmodelc" / "model.onnx.partial"));
  EXPECT_EQ(store.encoderModel(), nullptr);

  hub_.clearRequests();
  store.loadIfNeeded();
  EXPECT_NE(store.encoderModel(), nullptr);
  const auto resumed = hub_.requestsFor(target);
  ASSERT_EQ(resumed.size(), 1u);
  const std::string range = resumed[0].headers.value("Range").value_or("");
  EXPECT_TRUE(range.starts_with("bytes=") && range != "bytes=0-") << range;
  EXPECT_TRUE(incomplete().empty());
}

TEST_F(InflectModelStoreTest, TheEncoderLoadsFirstAndEachBucketOnceOnDemand) {
  InflectModelStore store(InflectVariant::nano, models(), MLComputeUnits::cpuAndNeuralEngine);
  EXPECT_EQ(failureOf([&] { store.encoder(); }), InflectErrorKind::notInitialized);
  EXPECT_EQ(failureOf([&] { store.synthesizer(300); }), InflectErrorKind::notInitialized);
  store.loadIfNeeded();
  EXPECT_TRUE(logged("Inflect nano encoder loaded from " + repository("nano").string()));
  EXPECT_EQ(store.encoder()->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
  struct Case {
    std::int64_t frames;
    int bucket;
  };
  for (const Case& c : {Case{1, 256}, {256, 256}, {257, 384}, {1025, 2048}, {2048, 2048}}) {
    const InflectModelStore::Bucket bucket = store.synthesizer(c.frames);
    EXPECT_EQ(bucket.frames, c.bucket) << c.frames;
    EXPECT_EQ(bucket.model->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
  }
  EXPECT_EQ(countOf("Inflect nano synthesizer bucket f256 loaded"), 1u);
  EXPECT_EQ(store.synthesizer(100).model, store.synthesizer(200).model);

  EXPECT_EQ(failureOf([&] { store.synthesizer(2049); }), InflectErrorKind::durationOverflow);
  EXPECT_EQ(lastMessage_,
            "Predicted duration 2049 frames exceeds the largest bucket (2048); shorten the input "
            "chunk.");

  store.unload();
  EXPECT_EQ(store.encoderModel(), nullptr);
  // The folder stays known: a bucket loads again without the encoder.
  EXPECT_NE(store.synthesizer(300).model, nullptr);
  EXPECT_EQ(countOf("Inflect nano synthesizer bucket f384 loaded"), 2u);
}

TEST_F(InflectModelStoreTest, MissingBrokenAndUnreachableModelsAreNamed) {
  InflectModelStore store(InflectVariant::micro, models(), MLComputeUnits::all);
  store.loadIfNeeded();
  std::ofstream(repository() / "synthesizer_f768.mlmodelc" / "model.onnx") << "not a model";
  EXPECT_EQ(failureOf([&] { store.synthesizer(700); }), InflectErrorKind::corruptedModel);
  EXPECT_TRUE(lastMessage_.starts_with("Inflect model synthesizer_f768.mlmodelc failed to load: "))
      << lastMessage_;

  // The folder is whole, so nothing is downloaded: the broken file is what loads, and fails.
  std::ofstream(repository() / "encoder.mlmodelc" / "model.onnx") << "not a model";
  InflectModelStore broken(InflectVariant::micro, models(), MLComputeUnits::all);
  EXPECT_EQ(failureOf([&] { broken.loadIfNeeded(); }), InflectErrorKind::corruptedModel);
  EXPECT_TRUE(lastMessage_.starts_with("Inflect model encoder.mlmodelc failed to load: "));

  fs::remove_all(repository() / "synthesizer_f512.mlmodelc");
  EXPECT_EQ(failureOf([&] { store.synthesizer(500); }), InflectErrorKind::modelFileNotFound);
  EXPECT_EQ(lastMessage_, "Inflect model file not found: synthesizer_f512.mlmodelc");

  DownloadUtils::setOfflineMode(true);
  InflectModelStore offline(InflectVariant::nano, models(), MLComputeUnits::all);
  EXPECT_EQ(failureOf([&] { offline.loadIfNeeded(); }), InflectErrorKind::downloadFailed);
  EXPECT_TRUE(lastMessage_.starts_with("Inflect model download failed: ")) << lastMessage_;
}

TEST_F(InflectModelStoreTest, WithoutAFolderTheModelsGoToTheSynthesisCache) {
  const platform::testing::TemporaryFolder cache;
  testing::ScopedEnvironment environment;
  environment.set("XDG_CACHE_HOME", cache.path().string());
  InflectResourceDownloader::ensureModels(InflectVariant::micro, models());
  EXPECT_FALSE(fs::exists(cache.path() / "corvane"));
  const fs::path folder =
      InflectResourceDownloader::ensureModels(InflectVariant::nano, std::nullopt);
  EXPECT_EQ(folder, cache.path() / "corvane" / "Models" / "inflect-v2-coreml" / "nano");
  EXPECT_TRUE(fs::exists(folder / "encoder.mlmodelc" / "model.onnx"));
}

}  // namespace inflect_model_store_test
}  // namespace corvane
