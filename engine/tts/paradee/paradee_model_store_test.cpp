#include "engine/tts/paradee/paradee_model_store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/models/model_cache.h"
#include "engine/models/model_names.h"
#include "engine/models/model_registry.h"
#include "engine/tts/frontend/kokoro_ane_vocab.h"
#include "engine/tts/paradee/paradee_error.h"
#include "engine/tts/paradee/testing/paradee_test_repository.h"
#include "platform/log/capture_sink.h"
#include "platform/ml/ml_model.h"

namespace corvane {
namespace paradee_model_store_test {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

class ParadeeModelStoreTest : public ::testing::Test {
 protected:
  ParadeeModelStoreTest() {
    ModelRegistry::setBaseURL(hub_.baseURL());
    paradee_testing::publishTinyRepository(hub_);
  }

  fs::path models() const { return folder_ / "Models"; }
  fs::path variantFolder(ParadeeVariant variant) const {
    return models() / std::string(folderName(ParadeeVariants::repo(variant)));
  }

  std::size_t fileRequests() const {
    std::size_t count = 0;
    for (const auto& request : hub_.requests()) {
      if (request.target.find("/resolve/") != std::string::npos) ++count;
    }
    return count;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> lines;
    for (const auto& record : sink_.records()) {
      if (record.category == "ParadeeModelStore") lines.push_back(record.message);
    }
    return lines;
  }

  template <typename Call>
  static ParadeeError errorOf(Call call) {
    try {
      call();
    } catch (const ParadeeError& error) {
      return error;
    }
    ADD_FAILURE() << "no ParadeeError";
    return ParadeeError::notInitialized();
  }

  platform::net::testing::TestHub hub_;
  platform::testing::TemporaryFolder folder_;
  platform::log::ScopedCaptureSink sink_;
};

TEST_F(ParadeeModelStoreTest, EachVariantIsDownloadedIntoItsOwnFolderAndLoadedOnce) {
  for (const ParadeeVariant variant : ParadeeVariants::allCases()) {
    const std::string name(ParadeeVariants::rawValue(variant));
    SCOPED_TRACE(name);
    ParadeeModelStore store(variant, models(), MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_FALSE(store.hasModels());
    EXPECT_THROW(store.models(), ParadeeError);
    store.loadIfNeeded();
    EXPECT_TRUE(store.hasModels());
    const fs::path folder = variantFolder(variant);
    EXPECT_TRUE(fs::exists(folder / "ParadeeAcoustic.mlmodelc" / "model.onnx"));
    EXPECT_EQ(store.models().text->configuration().computeUnits,
              MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_FALSE(store.vocabulary()->map().empty());
    EXPECT_EQ(messages().back(),
              "Paradee " + name + " loaded from " + folder.string() + " (cpuAndNeuralEngine)");

    // A complete folder is used as it is: nothing is fetched and only the loaded line is logged.
    hub_.clearRequests();
    const std::size_t linesBefore = messages().size();
    ParadeeModelStore again(variant, models(), MLComputeUnits::cpuOnly);
    again.loadIfNeeded();
    again.loadIfNeeded();
    EXPECT_EQ(fileRequests(), 0u);
    const std::vector<std::string> lines = messages();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + linesBefore, lines.end()),
              std::vector<std::string>{"Paradee " + name + " loaded from " + folder.string() +
                                       " (cpuOnly)"});
    again.unload();
    EXPECT_FALSE(again.hasModels());
    EXPECT_THROW(again.vocabulary(), ParadeeError);
  }
}

TEST_F(ParadeeModelStoreTest, GpuComputeUnitsAreRefusedBeforeTheDiskIsTouched) {
  const paradee_testing::ScopedSynthesisCache cache;
  const struct {
    MLComputeUnits units;
    std::string name;
  } cases[] = {{MLComputeUnits::cpuAndGPU, "cpuAndGPU"},
               {MLComputeUnits::all, "all"},
               {static_cast<MLComputeUnits>(7), "unknown(7)"}};
  for (const auto& c : cases) {
    for (const auto& directory : {std::optional<fs::path>(models()), std::optional<fs::path>()}) {
      ParadeeModelStore store(ParadeeVariant::int8, directory, c.units);
      const ParadeeError error = errorOf([&] { store.loadIfNeeded(); });
      EXPECT_EQ(error.kind(), ParadeeErrorKind::unsupportedComputeUnits);
      EXPECT_EQ(error.what(), "Paradee does not support compute units " + c.name +
                                  ": the LSTMs abort on the GPU. Use .cpuOnly or "
                                  ".cpuAndNeuralEngine.");
    }
  }
  EXPECT_FALSE(fs::exists(models()));
  EXPECT_FALSE(fs::exists(cache.corvane()));
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(ParadeeModelStoreTest, WithoutAFolderTheModelsGoBelowTheSynthesisCache) {
  const paradee_testing::ScopedSynthesisCache cache;
  ParadeeModelStore store(ParadeeVariant::fp32, std::nullopt, MLComputeUnits::cpuOnly);
  store.loadIfNeeded();
  EXPECT_TRUE(fs::exists(cache.corvane() / "Models/paradee-8m-coreml/fp32/vocab.json"));

  // With a folder of its own the store leaves the cache alone.
  const paradee_testing::ScopedSynthesisCache untouched;
  ParadeeModelStore own(ParadeeVariant::fp32, models(), MLComputeUnits::cpuOnly);
  own.loadIfNeeded();
  EXPECT_FALSE(fs::exists(untouched.corvane()));
}

// A folder that an interrupted download left holds every name; it used to count as complete, and
// loading then failed on every start. What is incomplete inside is fetched again.
TEST_F(ParadeeModelStoreTest, AnInterruptedDownloadIsCompletedInsteadOfLoaded) {
  const struct {
    std::string label;
    std::string model;
    std::vector<std::string> removed;
    std::string partial;
  } cases[] = {
      {"no description", "ParadeeAcoustic.mlmodelc", {"coremldata.bin"}, ""},
      {"a partial file", "ParadeeText.mlmodelc", {"model.onnx"}, "model.onnx.partial"},
      {"an empty folder", "ParadeeText.mlmodelc", {"model.onnx", "coremldata.bin"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path folder = paradee_testing::copyTinyVariant(models(), ParadeeVariant::int8);
    for (const std::string& file : c.removed) fs::remove(folder / c.model / file);
    if (!c.partial.empty()) std::ofstream(folder / c.model / c.partial) << "half";
    EXPECT_EQ(
        DownloadUtils::missingOrIncompleteModels(folder, ModelNames::Paradee::requiredModels()),
        std::vector<std::string>{c.model});
    hub_.clearRequests();
    ParadeeModelStore store(ParadeeVariant::int8, models(), MLComputeUnits::cpuOnly);
    store.loadIfNeeded();
    EXPECT_TRUE(store.hasModels());
    EXPECT_GT(fileRequests(), 0u);
    EXPECT_TRUE(
        DownloadUtils::missingOrIncompleteModels(folder, ModelNames::Paradee::requiredModels())
            .empty());
    fs::remove_all(models());
  }
}

TEST_F(ParadeeModelStoreTest, AVocabularyThatIsNotAnObjectLeavesTheModelsLoaded) {
  const fs::path folder = paradee_testing::copyTinyVariant(models(), ParadeeVariant::int8);
  std::ofstream(folder / "vocab.json", std::ios::trunc) << "[1, 2, 3]";
  ParadeeModelStore store(ParadeeVariant::int8, models(), MLComputeUnits::cpuOnly);
  const ParadeeError error = errorOf([&] { store.loadIfNeeded(); });
  EXPECT_EQ(error.kind(), ParadeeErrorKind::modelFileNotFound);
  EXPECT_TRUE(std::string(error.what()).starts_with("Paradee model file not found: vocab.json: "))
      << error.what();
  EXPECT_TRUE(store.hasModels());
  EXPECT_EQ(errorOf([&] { store.vocabulary(); }).kind(), ParadeeErrorKind::notInitialized);

  fs::copy_file(paradee_testing::tinyModels() / "repository/int8/vocab.json", folder / "vocab.json",
                fs::copy_options::overwrite_existing);
  store.loadIfNeeded();
  EXPECT_FALSE(store.vocabulary()->map().empty());
}

TEST_F(ParadeeModelStoreTest, ModelsThatDoNotLoadOrDoNotArriveFailWithTheirNames) {
  const fs::path folder = paradee_testing::copyTinyVariant(models(), ParadeeVariant::fp32);
  std::ofstream(folder / "ParadeeAcoustic.mlmodelc/model.onnx", std::ios::trunc) << "not a model";
  ParadeeModelStore corrupt(ParadeeVariant::fp32, models(), MLComputeUnits::cpuOnly);
  ParadeeError error = errorOf([&] { corrupt.loadIfNeeded(); });
  EXPECT_EQ(error.kind(), ParadeeErrorKind::corruptedModel);
  EXPECT_TRUE(std::string(error.what())
                  .starts_with("Paradee model ParadeeAcoustic.mlmodelc failed to load: "))
      << error.what();
  EXPECT_FALSE(corrupt.hasModels());

  // A hub without the repository fails the download.
  platform::net::testing::TestHub empty;
  ModelRegistry::setBaseURL(empty.baseURL());
  ParadeeModelStore absent(ParadeeVariant::int8, models(), MLComputeUnits::cpuOnly);
  error = errorOf([&] { absent.loadIfNeeded(); });
  EXPECT_EQ(error.kind(), ParadeeErrorKind::downloadFailed);
  EXPECT_TRUE(std::string(error.what()).starts_with("Paradee model download failed: "))
      << error.what();
  EXPECT_EQ(messages().back(), "Downloading Paradee int8 CoreML models from HuggingFace\u2026");
  ModelRegistry::setBaseURL(hub_.baseURL());
}

}  // namespace paradee_model_store_test
}  // namespace corvane
