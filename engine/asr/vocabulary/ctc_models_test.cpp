#include "engine/asr/vocabulary/ctc_models.h"

#include <gtest/gtest.h>
#include <cstdlib>

#include "engine/asr/parakeet/asr_models_error.h"
#include "engine/asr/vocabulary/custom_vocabulary.h"
#include "engine/models/testing/download_fixture.h"
#include "engine/models/testing/test_files.h"
#include "platform/ml/ml_compute_units.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane {
namespace ctc_models_test {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::ScriptedModel;

constexpr const char* ctcRepoId = "CorvaneLabs/parakeet-ctc-110m-coreml";
constexpr const char* smallVocabulary = R"({"0": "▁a", "1": "b"})";

// Scripted stand-ins at the two model urls of a folder: loads of those urls give them.
class CtcModelsTest : public testing::DownloadFixture {
 protected:
  fs::path repositoryFolder() const { return models() / "parakeet-ctc-110m-coreml"; }

  void scriptModelsIn(const fs::path& folder) {
    MLModelDescription description;
    description.inputDescriptions.push_back(
        platform::ml::testing::multiArrayFeature("audio", {1, 4}, MLMultiArrayDataType::float32));
    for (const std::string& name : CtcModels::modelFileNames) {
      scripted_.push_back(std::make_unique<ScriptedModel>(
          folder / name, description,
          [](const auto&, auto*) { return platform::ml::testing::ScriptedOutputs{}; }));
    }
  }

  void placeModels(const fs::path& folder, const std::optional<std::string>& vocabulary) {
    for (const std::string& name : CtcModels::modelFileNames) {
      testing::writeCompiledModel(folder / name);
    }
    if (vocabulary) testing::writeFile(folder / "vocab.json", *vocabulary);
  }

  void publishRepository() {
    for (const std::string& name : CtcModels::modelFileNames) {
      addCompiledModel(ctcRepoId, "main", name);
    }
    hub_.addFile(ctcRepoId, "main", "vocab.json", smallVocabulary);
  }

  std::vector<std::unique_ptr<ScriptedModel>> scripted_;
};

TEST_F(CtcModelsTest, VariantsAndTheirNames) {
  EXPECT_EQ(ctcModelVariantFromRawValue("ctc06b"), CtcModelVariant::ctc06b);
  EXPECT_EQ(ctcModelVariantFromRawValue("CTC06B"), std::nullopt);
  EXPECT_EQ(displayName(CtcModelVariant::ctc110m), "Parakeet CTC 110M (hybrid)");
  EXPECT_EQ(displayName(CtcModelVariant::ctc06b), "Parakeet CTC 0.6B (pure)");
  EXPECT_EQ(allCtcModelVariants().size(), 2u);
  EXPECT_EQ(CtcModels::defaultCacheDirectory(CtcModelVariant::ctc06b).filename(),
            "parakeet-ctc-0.6b-coreml");
}

TEST_F(CtcModelsTest, ReadsTheVocabularyByDecimalKeys) {
  struct Case {
    const char* name;
    std::string json;
    CtcVocabulary expected;
  };
  const Case cases[] = {
      {"one key a word", R"({"7": "x", "word": "y"})", {{7, "x"}}},
      {"signs", R"({"+3": "c", "-1": "d", "1.5": "e", " 2": "f"})", {{3, "c"}, {-1, "d"}}},
      {"array", R"(["a", "b"])", {}},
      {"values not strings", R"({"0": 5})", {}},
  };
  for (const Case& c : cases) {
    testing::writeFile(models() / "vocab.json", c.json);
    EXPECT_EQ(CtcModels::loadVocabulary(models()), c.expected) << c.name;
  }
  EXPECT_TRUE(
      logged("Loaded CTC vocabulary with 1 tokens from " + (models() / "vocab.json").string()));
  try {
    CtcModels::loadVocabulary(models() / "none");
    ADD_FAILURE() << "no error";
  } catch (const AsrModelsError& error) {
    EXPECT_EQ(error.kind(), AsrModelsErrorKind::modelNotFound);
    EXPECT_EQ(std::string(error.what()),
              "ASR model 'vocab.json' not found at: " + (models() / "none/vocab.json").string());
  }
}

TEST_F(CtcModelsTest, LoadsModelsFromTheRepositoryFolderAndTheVocabularyFromTheGivenOne) {
  placeModels(repositoryFolder(), std::nullopt);
  scriptModelsIn(repositoryFolder());
  const fs::path other = models() / "elsewhere";
  testing::writeFile(other / "vocab.json", smallVocabulary);

  const CtcModels loaded = CtcModels::load(other, CtcModelVariant::ctc110m);
  EXPECT_TRUE(hub_.requests().empty());
  ASSERT_TRUE(loaded.melSpectrogram && loaded.encoder);
  EXPECT_EQ(loaded.vocabulary, (CtcVocabulary{{0, "▁a"}, {1, "b"}}));
  EXPECT_EQ(loaded.folder, other);
  EXPECT_EQ(loaded.configuration.computeUnits, MLComputeUnits::cpuAndNeuralEngine);
  EXPECT_EQ(loaded.encoder->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
  EXPECT_TRUE(logged("Successfully loaded CTC models (Parakeet CTC 110M (hybrid)) and vocabulary"));
}

TEST_F(CtcModelsTest, AVocabularyWithoutPiecesFailsTheLoad) {
  placeModels(repositoryFolder(), "[]");
  scriptModelsIn(repositoryFolder());
  for (const auto& load : {&CtcModels::load, &CtcModels::loadDirect}) {
    try {
      load(repositoryFolder(), CtcModelVariant::ctc110m);
      ADD_FAILURE() << "no error";
    } catch (const AsrModelsError& error) {
      EXPECT_EQ(error.kind(), AsrModelsErrorKind::loadingFailed);
    }
  }
}

TEST_F(CtcModelsTest, LoadDirectNamesTheMissingModel) {
  const fs::path folder = models() / "direct";
  testing::writeCompiledModel(folder / "AudioEncoder.mlmodelc");
  try {
    CtcModels::loadDirect(folder, CtcModelVariant::ctc110m);
    ADD_FAILURE() << "no error";
  } catch (const AsrModelsError& error) {
    EXPECT_EQ(std::string(error.what()), "ASR model 'MelSpectrogram' not found at: " +
                                             (folder / "MelSpectrogram.mlmodelc").string());
  }
  placeModels(folder, smallVocabulary);
  scriptModelsIn(folder);
  const CtcModels loaded = CtcModels::loadDirect(folder, CtcModelVariant::ctc06b);
  EXPECT_EQ(loaded.variant, CtcModelVariant::ctc06b);
  EXPECT_EQ(loaded.vocabulary.size(), 2u);
  EXPECT_TRUE(logged("CTC models loaded with computeUnits: cpuAndNeuralEngine"));
  EXPECT_TRUE(logged("Successfully loaded CTC models directly (2 vocab tokens)"));
}

TEST_F(CtcModelsTest, DownloadCompletesTheVocabulary) {
  publishRepository();
  placeModels(repositoryFolder(), std::nullopt);
  scriptModelsIn(repositoryFolder());
  EXPECT_FALSE(CtcModels::modelsExist(repositoryFolder()));

  EXPECT_EQ(CtcModels::download(repositoryFolder(), CtcModelVariant::ctc110m, false),
            repositoryFolder());
  EXPECT_TRUE(CtcModels::modelsExist(repositoryFolder()));
  EXPECT_EQ(CtcModels::load(repositoryFolder(), CtcModelVariant::ctc110m).vocabulary.size(), 2u);

  // A complete folder returns without a request.
  const std::size_t requests = hub_.requests().size();
  CtcModels::download(repositoryFolder(), CtcModelVariant::ctc110m, false);
  EXPECT_EQ(hub_.requests().size(), requests);
  EXPECT_TRUE(logged("CTC models already present at: " + repositoryFolder().string()));
}

TEST_F(CtcModelsTest, ForcedDownloadRemovesOnlyTheRepositoryFolder) {
  publishRepository();
  const fs::path callers = models() / "my-folder";
  testing::writeFile(callers / "notes.txt", "keep me");
  testing::writeFile(repositoryFolder() / "stale.txt", "old");
  scriptModelsIn(repositoryFolder());

  EXPECT_EQ(CtcModels::download(callers, CtcModelVariant::ctc110m, true), callers);
  EXPECT_EQ(testing::readFile(callers / "notes.txt"), "keep me");
  EXPECT_FALSE(fs::exists(repositoryFolder() / "stale.txt"));
  EXPECT_TRUE(CtcModels::modelsExist(repositoryFolder()));
}

TEST_F(CtcModelsTest, OfflineFailureKeepsTheCache) {
  placeModels(repositoryFolder(), smallVocabulary);  // models that do not load
  DownloadUtils::setOfflineMode(true);
  EXPECT_ANY_THROW(CtcModels::load(repositoryFolder(), CtcModelVariant::ctc110m));
  EXPECT_TRUE(fs::exists(repositoryFolder() / "MelSpectrogram.mlmodelc"));
  EXPECT_TRUE(hub_.requests().empty());
  bool warned = false;
  for (const std::string& line : messages()) {
    warned |= line.starts_with("Offline mode: load failed and re-download blocked. ");
  }
  EXPECT_TRUE(warned);
}

TEST_F(CtcModelsTest, ASecondFailureAfterAFreshDownloadIsThrown) {
  publishRepository();  // the hub's models are not loadable either
  placeModels(repositoryFolder(), smallVocabulary);
  testing::writeFile(repositoryFolder() / "marker.txt", "old");
  EXPECT_ANY_THROW(CtcModels::load(repositoryFolder(), CtcModelVariant::ctc110m));
  EXPECT_FALSE(fs::exists(repositoryFolder() / "marker.txt"));  // deleted before the second try
  bool firstFailed = false;
  for (const std::string& line : messages()) firstFailed |= line.starts_with("First load failed: ");
  EXPECT_TRUE(firstFailed);
  EXPECT_TRUE(logged("Deleting cache and re-downloading\u2026"));
}

TEST_F(CtcModelsTest, LoadsAVocabularySpelledWithTheModelsTokenizer) {
  const fs::path dataHome = models() / "data";
  const char* previous = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> saved =
      previous ? std::optional<std::string>(previous) : std::nullopt;
  ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  const fs::path folder = CtcModels::defaultCacheDirectory(CtcModelVariant::ctc110m);
  placeModels(folder, smallVocabulary);
  scriptModelsIn(folder);
  testing::writeFile(folder / "tokenizer.json", R"({"model": {"type": "BPE",
      "vocab": {"▁": 0, "a": 1, "b": 2, "▁a": 3}, "merges": ["▁ a"]}})");
  testing::writeFile(models() / "terms.txt", "ab\n");

  const auto [context, loaded] =
      CustomVocabularyContext::loadWithCtcTokens(models() / "terms.txt", CtcModelVariant::ctc110m);
  if (saved) {
    ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  EXPECT_EQ(loaded.folder, folder);
  ASSERT_EQ(context.terms.size(), 1u);
  EXPECT_EQ(context.terms[0].ctcTokenIds(), (std::vector<int>{3, 2}));
  EXPECT_EQ(context.terms[0].tokenIds(), std::nullopt);
  EXPECT_TRUE(hub_.requests().empty());
}

}  // namespace
}  // namespace ctc_models_test
}  // namespace corvane
