#include "engine/asr/parakeet/parakeet_model_bundle.h"

#include <gtest/gtest.h>

#include "engine/asr/parakeet/asr_models_error.h"
#include "engine/asr/parakeet/testing/parakeet_model_copies.h"
#include "engine/models/testing/download_fixture.h"
#include "engine/models/testing/hub_test_support.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::testing::ScriptedModel;
using testing::copyParakeetTestModels;
using testing::parakeetTestModelPart;
using V = AsrModelVersion;

// The v2 tiny set without its joint and without an encoder choice.
struct JointlessConfig {
  static constexpr int blankId = 1024;
  static constexpr Repo repo = Repo::parakeetV2;
  static constexpr std::string_view displayName = "Jointless";
  static constexpr std::string_view logCategory = "JointlessModels";
  static constexpr std::string_view preprocessorFile = "Preprocessor.mlmodelc";
  static constexpr std::string_view encoderFile = "Encoder.mlmodelc";
  static constexpr std::string_view decoderFile = "Decoder.mlmodelc";
  static constexpr std::string_view vocabularyFile = "parakeet_vocab.json";
  static constexpr std::optional<std::string_view> jointFile = std::nullopt;
  static constexpr bool hasEncoderChoice = false;
  static constexpr std::optional<std::string_view> fp32EncoderFile = std::nullopt;
};

// The v3 tiny set, "Encoder_v2.mlmodelc" standing in for an fp32 encoder.
struct ChoiceConfig {
  static constexpr int blankId = 8192;
  static constexpr Repo repo = Repo::parakeetV3;
  static constexpr std::string_view displayName = "Choice";
  static constexpr std::string_view logCategory = "ChoiceModels";
  static constexpr std::string_view preprocessorFile = "Preprocessor.mlmodelc";
  static constexpr std::string_view encoderFile = "Encoder.mlmodelc";
  static constexpr std::string_view decoderFile = "Decoder.mlmodelc";
  static constexpr std::string_view vocabularyFile = "parakeet_vocab.json";
  static constexpr std::optional<std::string_view> jointFile = "JointDecisionv3.mlmodelc";
  static constexpr bool hasEncoderChoice = true;
  static constexpr std::optional<std::string_view> fp32EncoderFile = "Encoder_v2.mlmodelc";
};

// A choice is offered but no fp32 file is named.
struct ChoiceWithoutFp32Config : ChoiceConfig {
  static constexpr std::string_view logCategory = "ChoiceWithoutFp32Models";
  static constexpr std::optional<std::string_view> fp32EncoderFile = std::nullopt;
};

// A repository whose vocabulary file has its own name.
struct TokensConfig : JointlessConfig {
  static constexpr std::string_view displayName = "Tokens";
  static constexpr std::string_view logCategory = "TokensModels";
  static constexpr std::string_view vocabularyFile = "tokens.json";
};

static_assert(ParakeetLanguageModelConfig<JointlessConfig>);
static_assert(!ParakeetLanguageModelConfig<int>);

class ParakeetModelBundleTest : public testing::DownloadFixture {
 protected:
  std::vector<std::string> lines(const std::string& category) const {
    return testing::messagesOf(sink_, category);
  }
  // The models the downloader compiled, in order.
  std::vector<std::string> compiled() {
    std::vector<std::string> names;
    for (const auto& report : reports()) {
      if (report.phase.kind == DownloadPhase::Kind::compiling && !report.phase.modelName.empty()) {
        names.push_back(report.phase.modelName);
      }
    }
    return names;
  }
  std::unique_ptr<ScriptedModel> script(const fs::path& model) {
    return std::make_unique<ScriptedModel>(
        model, platform::ml::MLModelDescription{},
        [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
          return platform::ml::testing::ScriptedOutputs{};
        });
  }
};

TEST_F(ParakeetModelBundleTest, AConfigurationWithoutJointLoadsThreeModels) {
  const fs::path folder = copyParakeetTestModels(V::v2, models());
  const auto bundle = ParakeetLanguageModels<JointlessConfig>::load(folder);
  ASSERT_TRUE(bundle.preprocessor && bundle.encoder && bundle.decoder);
  EXPECT_EQ(parakeetTestModelPart(*bundle.encoder), "encoder");
  EXPECT_EQ(bundle.joint, nullptr);
  EXPECT_EQ(bundle.blankId, 1024);
  EXPECT_EQ(bundle.vocabulary.size(), 1024u);
  EXPECT_EQ(bundle.configuration.computeUnits, MLComputeUnits::cpuAndNeuralEngine);
  EXPECT_TRUE(bundle.configuration.allowLowPrecisionAccumulationOnGPU);
  EXPECT_EQ(bundle.decoder->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
  EXPECT_EQ(lines("JointlessModels"),
            (std::vector<std::string>{"Loading Jointless models from: " + folder.string(),
                                      "Loaded preprocessor, encoder (default), decoder",
                                      "Loaded Jointless vocabulary with 1024 tokens from " +
                                          (folder / "parakeet_vocab.json").string(),
                                      "Successfully loaded Jointless models with 1024 tokens"}));
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(ParakeetModelBundleTest, TheEncoderChoiceLoadsTheChosenFile) {
  const fs::path folder = copyParakeetTestModels(V::v3, models());
  const auto int8 = script(folder / "Encoder.mlmodelc");
  const auto fp32 = script(folder / "Encoder_v2.mlmodelc");
  platform::ml::MLModelConfiguration gpu;
  gpu.computeUnits = MLComputeUnits::cpuAndGPU;

  const auto chosenInt8 = ParakeetLanguageModels<ChoiceConfig>::load(folder, true, gpu);
  EXPECT_NE(chosenInt8.joint, nullptr);
  EXPECT_EQ(int8->loads().size(), 1u);
  EXPECT_EQ(int8->loads()[0].computeUnits, MLComputeUnits::cpuAndGPU);
  EXPECT_EQ(fp32->loads().size(), 0u);
  ParakeetLanguageModels<ChoiceConfig>::load(folder, false);
  EXPECT_EQ(fp32->loads().size(), 1u);
  EXPECT_EQ(lines("ChoiceModels")[1], "Loaded preprocessor, encoder (int8), decoder, and joint");
  EXPECT_EQ(lines("ChoiceModels")[5], "Loaded preprocessor, encoder (fp32), decoder, and joint");

  // Without an fp32 file the fp32 choice still loads the one encoder, under its label.
  ParakeetLanguageModels<ChoiceWithoutFp32Config>::load(folder, false);
  EXPECT_EQ(int8->loads().size(), 2u);
  EXPECT_EQ(lines("ChoiceWithoutFp32Models")[1],
            "Loaded preprocessor, encoder (fp32), decoder, and joint");
}

TEST_F(ParakeetModelBundleTest, PresenceAcceptsEitherEncoderWhenThereIsAChoice) {
  const fs::path folder = copyParakeetTestModels(V::v3, models());
  EXPECT_TRUE(ParakeetLanguageModels<ChoiceConfig>::modelsExist(folder));
  fs::remove_all(folder / "Encoder.mlmodelc");
  EXPECT_TRUE(ParakeetLanguageModels<ChoiceConfig>::modelsExist(folder));
  // Without a named fp32 file the one encoder is needed.
  EXPECT_FALSE(ParakeetLanguageModels<ChoiceWithoutFp32Config>::modelsExist(folder));
  fs::remove_all(folder / "Encoder_v2.mlmodelc");
  EXPECT_FALSE(ParakeetLanguageModels<ChoiceConfig>::modelsExist(folder));

  const fs::path v2 = copyParakeetTestModels(V::v2, models());
  EXPECT_TRUE(ParakeetLanguageModels<JointlessConfig>::modelsExist(v2));
  EXPECT_FALSE(ParakeetLanguageModels<TokensConfig>::modelsExist(v2));
  fs::remove(v2 / "parakeet_vocab.json");
  EXPECT_FALSE(ParakeetLanguageModels<JointlessConfig>::modelsExist(v2));
}

TEST_F(ParakeetModelBundleTest, DownloadListsTheChosenEncoderFirst) {
  const fs::path folder = copyParakeetTestModels(V::v3, models());
  fs::remove(folder / "parakeet_vocab.json");  // so the short cut does not apply
  EXPECT_EQ(ParakeetLanguageModels<ChoiceConfig>::download(folder, false, true, false, recorder()),
            folder);
  EXPECT_EQ(compiled(), (std::vector<std::string>{"Preprocessor.mlmodelc", "Decoder.mlmodelc",
                                                  "Encoder_v2.mlmodelc", "Encoder.mlmodelc",
                                                  "JointDecisionv3.mlmodelc"}));
  EXPECT_TRUE(hub_.requests().empty());  // no separate vocabulary fetch
  EXPECT_EQ(lines("ChoiceModels").back(), "Successfully downloaded Choice models");

  {
    const std::lock_guard lock(reportsMutex_);
    reports_.clear();
  }
  ParakeetLanguageModels<ChoiceConfig>::download(folder, true, false, false, recorder());
  EXPECT_EQ(compiled(), (std::vector<std::string>{"Preprocessor.mlmodelc", "Decoder.mlmodelc",
                                                  "Encoder.mlmodelc", "JointDecisionv3.mlmodelc"}));
}

TEST_F(ParakeetModelBundleTest, APresentSetIsNotFetched) {
  const fs::path folder = copyParakeetTestModels(V::v2, models());
  ParakeetLanguageModels<JointlessConfig>::download(folder);
  EXPECT_EQ(lines("JointlessModels"),
            (std::vector<std::string>{"Preparing Jointless models at: " + folder.string(),
                                      "Jointless models already present at: " + folder.string()}));
  EXPECT_TRUE(reports().empty());
}

TEST_F(ParakeetModelBundleTest, ForceRemovesOnlyTheRepositoryFolder) {
  testing::publishParakeetTestModels(hub_, V::v2);
  const fs::path repositoryFolder = copyParakeetTestModels(V::v2, models());
  testing::writeFile(repositoryFolder / "stale.bin", "old");
  const fs::path own = models() / "mine";
  testing::writeFile(own / "notes.txt", "keep me");

  ParakeetLanguageModels<JointlessConfig>::download(own, true, false, true);

  EXPECT_EQ(testing::readFile(own / "notes.txt"), "keep me");
  EXPECT_FALSE(fs::exists(repositoryFolder / "stale.bin"));
  EXPECT_TRUE(ParakeetLanguageModels<JointlessConfig>::modelsExist(repositoryFolder));
}

TEST_F(ParakeetModelBundleTest, TheDefaultFolderServesPresenceVocabularyAndLoads) {
  testing::ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", models().string());
  const fs::path root = models() / "Corvane" / "Models";
  EXPECT_EQ(ParakeetLanguageModels<JointlessConfig>::defaultFolder(),
            root / "parakeet-tdt-0.6b-v2");
  copyParakeetTestModels(V::v2, root);
  const auto bundle = ParakeetLanguageModels<JointlessConfig>::downloadAndLoad();
  EXPECT_EQ(bundle.vocabulary.size(), 1024u);
  EXPECT_EQ(lines("JointlessModels")[1],
            "Jointless models already present at: " + (root / "parakeet-tdt-0.6b-v2").string());
}

TEST_F(ParakeetModelBundleTest, VocabularyFailures) {
  const fs::path folder = models() / "vocabulary";
  try {
    ParakeetLanguageModels<TokensConfig>::loadVocabulary(folder);
    FAIL();
  } catch (const AsrModelsError& error) {
    EXPECT_EQ(error.kind(), AsrModelsErrorKind::modelNotFound);
    EXPECT_EQ(std::string(error.what()),
              "ASR model 'tokens.json' not found at: " + (folder / "tokens.json").string());
  }
  EXPECT_TRUE(lines("TokensModels").empty());

  for (const char* content : {"not json", "42", R"({"0": 1})", R"(["a", 1])"}) {
    testing::writeFile(folder / "tokens.json", content);
    try {
      ParakeetLanguageModels<TokensConfig>::loadVocabulary(folder);
      ADD_FAILURE() << content;
    } catch (const AsrModelsError& error) {
      EXPECT_EQ(std::string(error.what()),
                "Failed to load ASR models: Failed to parse vocab.json - expected array or "
                "dictionary format");
    }
  }

  fs::remove(folder / "tokens.json");
  fs::create_directories(folder / "tokens.json");
  EXPECT_THROW(ParakeetLanguageModels<TokensConfig>::loadVocabulary(folder), fs::filesystem_error);

  fs::remove_all(folder / "tokens.json");
  testing::writeFile(folder / "tokens.json", R"({"3": "▁a", "9": "b"})");
  EXPECT_EQ(ParakeetLanguageModels<TokensConfig>::loadVocabulary(folder),
            (ParakeetVocabulary{{3, "▁a"}, {9, "b"}}));
  EXPECT_EQ(lines("TokensModels").back(),
            "Loaded Tokens vocabulary with 2 tokens from " + (folder / "tokens.json").string());
}

}  // namespace
}  // namespace corvane
