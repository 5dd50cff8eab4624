#include <gtest/gtest.h>

#include <stop_token>

#include "engine/asr/parakeet/asr_models.h"
#include "engine/asr/parakeet/mlmodel_configuration_utils.h"
#include "engine/asr/parakeet/testing/parakeet_model_copies.h"
#include "engine/models/download_error.h"
#include "engine/models/retry_policy.h"
#include "engine/models/testing/download_fixture.h"
#include "engine/models/testing/hub_test_support.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModelConfiguration;
using testing::copyParakeetTestModels;
using testing::parakeetTestModelPart;
using P = ParakeetEncoderPrecision;
using V = AsrModelVersion;

constexpr const char* kCtcRepo = "CorvaneLabs/parakeet-ctc-110m-coreml";

class AsrModelsLoadTest : public testing::DownloadFixture {
 protected:
  std::vector<std::string> modelLines() const { return testing::messagesOf(sink_, "AsrModels"); }
  bool modelLogged(const std::string& line) const {
    const auto lines = modelLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  void breakModel(const fs::path& model) { testing::writeFile(model / "model.onnx", "not onnx"); }
};

TEST_F(AsrModelsLoadTest, AV3SetLoadsModelByModelWithTheirComputeUnits) {
  const fs::path folder = copyParakeetTestModels(V::v3, models());
  // Only the int4 encoder is there: the precision picks the file and the downloader's presence
  // rule for the variant.
  fs::remove_all(folder / "Encoder.mlmodelc");
  fs::remove_all(folder / "Encoder_v2.mlmodelc");

  const AsrModels set = AsrModels::load(folder, std::nullopt, V::v3, P::int4);

  EXPECT_TRUE(hub_.requests().empty());
  EXPECT_EQ(set.version(), V::v3);
  EXPECT_TRUE(set.usesSplitFrontend());
  ASSERT_TRUE(set.preprocessor() && set.encoder() && set.decoder() && set.joint());
  EXPECT_EQ(parakeetTestModelPart(*set.preprocessor()), "preprocessor");
  EXPECT_EQ(parakeetTestModelPart(*set.encoder()), "encoder");
  EXPECT_EQ(parakeetTestModelPart(*set.decoder()), "decoder");
  EXPECT_EQ(parakeetTestModelPart(*set.joint()), "joint");
  EXPECT_EQ(set.ctcHead(), nullptr);
  EXPECT_EQ(set.vocabulary().size(), 8192u);
  // Copies share the models and the vocabulary.
  const AsrModels copy = set;
  EXPECT_EQ(copy.sharedVocabulary(), set.sharedVocabulary());
  EXPECT_EQ(copy.joint(), set.joint());
  EXPECT_EQ(set.configuration(), AsrModels::defaultLoadConfiguration());
  EXPECT_EQ(set.preprocessor()->configuration().computeUnits, MLComputeUnits::cpuOnly);
  EXPECT_EQ(set.encoder()->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
  EXPECT_EQ(set.decoder()->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
  EXPECT_EQ(set.joint()->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
  EXPECT_EQ(modelLines(), (std::vector<std::string>{
                              "Loading ASR models from: " + folder.string(),
                              "Loaded Preprocessor.mlmodelc with compute units: cpuOnly",
                              "Loaded EncoderInt4.mlmodelc with compute units: cpuAndNeuralEngine",
                              "Loaded JointDecisionv3.mlmodelc",
                              "Loaded vocabulary with 8192 tokens from " +
                                  (folder / "parakeet_vocab.json").string(),
                              "Successfully loaded all ASR models with optimized compute units"}));
}

TEST_F(AsrModelsLoadTest, ComputeUnitsFollowTheArgumentsPerModel) {
  MLModelConfiguration gpu;
  gpu.computeUnits = MLComputeUnits::cpuAndGPU;
  const struct {
    const char* name;
    V version;
    std::optional<MLModelConfiguration> configuration;
    std::optional<MLComputeUnits> encoderUnits;
    std::optional<MLComputeUnits> preprocessorUnits;
    bool preprocessorOnConfiguration;
    MLComputeUnits preprocessor;
    std::optional<MLComputeUnits> encoder;
    MLComputeUnits rest;
  } cases[] = {
      {"encoder on the CPU only", V::v2, std::nullopt, MLComputeUnits::cpuOnly, std::nullopt, false,
       MLComputeUnits::cpuOnly, MLComputeUnits::cpuOnly, MLComputeUnits::cpuAndNeuralEngine},
      {"configuration's units", V::tdtJa, gpu, std::nullopt, std::nullopt, false,
       MLComputeUnits::cpuOnly, MLComputeUnits::cpuAndGPU, MLComputeUnits::cpuAndGPU},
      {"preprocessor on the configuration's units", V::v2, std::nullopt, std::nullopt, std::nullopt,
       true, MLComputeUnits::cpuAndNeuralEngine, MLComputeUnits::cpuAndNeuralEngine,
       MLComputeUnits::cpuAndNeuralEngine},
      {"preprocessor units given", V::v2, std::nullopt, std::nullopt, MLComputeUnits::all, false,
       MLComputeUnits::all, MLComputeUnits::cpuAndNeuralEngine, MLComputeUnits::cpuAndNeuralEngine},
      {"fused front end", V::tdtCtc110m, gpu, std::nullopt, std::nullopt, false,
       MLComputeUnits::cpuAndGPU, std::nullopt, MLComputeUnits::cpuAndGPU},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = copyParakeetTestModels(c.version, models());
    const AsrModels set =
        AsrModels::load(folder, c.configuration, c.version, P::int8, c.encoderUnits, {},
                        c.preprocessorUnits, c.preprocessorOnConfiguration);
    EXPECT_EQ(set.preprocessor()->configuration().computeUnits, c.preprocessor);
    EXPECT_TRUE(set.preprocessor()->configuration().allowLowPrecisionAccumulationOnGPU);
    if (c.encoder) {
      ASSERT_NE(set.encoder(), nullptr);
      EXPECT_EQ(set.encoder()->configuration().computeUnits, *c.encoder);
    } else {
      EXPECT_EQ(set.encoder(), nullptr);
      EXPECT_FALSE(set.usesSplitFrontend());
    }
    EXPECT_EQ(set.decoder()->configuration().computeUnits, c.rest);
    EXPECT_EQ(set.joint()->configuration().computeUnits, c.rest);
    EXPECT_EQ(set.configuration(), c.configuration.value_or(AsrModels::defaultLoadConfiguration()));
  }
}

TEST_F(AsrModelsLoadTest, AFolderOfAnotherNameIsRedirectedToTheVersionFolder) {
  const fs::path versionFolder = copyParakeetTestModels(V::v2, models());
  const fs::path other = models() / "my-copy";
  const AsrModels set = AsrModels::load(other, std::nullopt, V::v2);
  EXPECT_EQ(set.vocabulary().size(), 1024u);
  EXPECT_FALSE(fs::exists(other));
  EXPECT_TRUE(modelLogged("Loaded vocabulary with 1024 tokens from " +
                          (versionFolder / "parakeet_vocab.json").string()));
}

TEST_F(AsrModelsLoadTest, AFusedFrontEndTakesALocalCtcHead) {
  const fs::path folder = copyParakeetTestModels(V::tdtCtc110m, models());
  const AsrModels set = AsrModels::load(folder, std::nullopt, V::tdtCtc110m);
  ASSERT_NE(set.ctcHead(), nullptr);
  EXPECT_EQ(parakeetTestModelPart(*set.ctcHead()), "ctc head");
  EXPECT_EQ(parakeetTestModelPart(*set.preprocessor()), "preprocessor+encoder");
  EXPECT_EQ(set.ctcHead()->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
  EXPECT_TRUE(modelLogged("[Beta] Loaded CTC head model from local directory"));
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(AsrModelsLoadTest, ABrokenLocalCtcHeadFallsBackToItsRepositoryAndMayEndWithout) {
  const fs::path folder = copyParakeetTestModels(V::tdtCtc110m, models());
  breakModel(folder / "CtcHead.mlmodelc");
  const AsrModels set = AsrModels::load(folder, std::nullopt, V::tdtCtc110m);
  EXPECT_EQ(set.ctcHead(), nullptr);
  EXPECT_NE(set.joint(), nullptr);
  EXPECT_TRUE(modelLogged("CTC head model found but failed to load: " +
                          (folder / "CtcHead.mlmodelc").string()));
  bool unavailable = false;
  for (const auto& line : modelLines()) {
    unavailable |= line.starts_with("CTC head model not available: ");
  }
  EXPECT_TRUE(unavailable);
  bool askedTheCtcRepository = false;
  for (const auto& request : hub_.requests()) {
    askedTheCtcRepository |= request.target.find(kCtcRepo) != std::string::npos;
  }
  EXPECT_TRUE(askedTheCtcRepository);
  EXPECT_TRUE(modelLogged("Successfully loaded all ASR models with optimized compute units"));
}

TEST_F(AsrModelsLoadTest, ACtcHeadFromItsRepositoryIsTaken) {
  const fs::path folder = copyParakeetTestModels(V::tdtCtc110m, models());
  const std::string ctc = testing::readFile(folder / "CtcHead.mlmodelc" / "model.onnx");
  const std::string description = testing::readFile(folder / "CtcHead.mlmodelc" / "coremldata.bin");
  fs::remove_all(folder / "CtcHead.mlmodelc");
  hub_.addFile(kCtcRepo, "main", "CtcHead.mlmodelc/coremldata.bin", description);
  hub_.addFile(kCtcRepo, "main", "CtcHead.mlmodelc/model.onnx", ctc);
  // The rest of the CTC repository comes along; only the head is loaded.
  for (const auto& name : ModelNames::requiredModelNames(Repo::parakeetCtc110m, std::nullopt)) {
    addCompiledModel(kCtcRepo, "main", name);
  }

  const AsrModels set = AsrModels::load(folder, std::nullopt, V::tdtCtc110m);
  ASSERT_NE(set.ctcHead(), nullptr);
  EXPECT_TRUE(modelLogged("[Beta] Loaded CTC head model from HF repo"));
  EXPECT_TRUE(fs::exists(models() / "parakeet-ctc-110m-coreml" / "CtcHead.mlmodelc"));
}

TEST_F(AsrModelsLoadTest, ACancelledCtcHeadFetchCancelsTheLoad) {
  const fs::path folder = copyParakeetTestModels(V::tdtCtc110m, models());
  fs::remove_all(folder / "CtcHead.mlmodelc");
  std::stop_source stop;
  stop.request_stop();
  // The local models need no network and load; only the repository fetch of the CTC head sees
  // the stop, and that must not turn into a set without a CTC head.
  try {
    AsrModels::load(folder, std::nullopt, V::tdtCtc110m, P::int8, std::nullopt, {}, std::nullopt,
                    false, TransferContext{stop.get_token()});
    FAIL() << "the load ended as a success";
  } catch (...) {
    EXPECT_TRUE(RetryPolicy::isCancellation(std::current_exception()));
  }
  EXPECT_FALSE(modelLogged("Successfully loaded all ASR models with optimized compute units"));
  EXPECT_TRUE(fs::exists(folder / "Preprocessor.mlmodelc"));
}

TEST_F(AsrModelsLoadTest, AMissingVocabularyFailsAfterEveryModelLoaded) {
  const fs::path folder = copyParakeetTestModels(V::tdtJa, models());
  fs::remove(folder / "vocab.json");
  try {
    AsrModels::load(folder, std::nullopt, V::tdtJa);
    FAIL();
  } catch (const AsrModelsError& error) {
    EXPECT_EQ(error.kind(), AsrModelsErrorKind::modelNotFound);
    EXPECT_EQ(error.location(), folder / "vocab.json");
  }
  EXPECT_TRUE(modelLogged("Loaded Jointerv2.mlmodelc"));
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(AsrModelsLoadTest, AnUnsupportedVersionFailsBeforeAnythingIsLogged) {
  AsrModels::setSystemSupport({.runsCompressedEncoders = false});
  EXPECT_THROW(AsrModels::load(models() / "parakeet-redux", std::nullopt, V::redux),
               AsrModelsError);
  EXPECT_THROW(AsrModels::loadDirect(models() / "parakeet-redux", V::phonon2), AsrModelsError);
  AsrModels::setSystemSupport({});
  EXPECT_TRUE(modelLines().empty());
}

TEST_F(AsrModelsLoadTest, OfflineMissingModelsFailWithTheDownloadersErrorAndStay) {
  const fs::path folder = copyParakeetTestModels(V::v2, models());
  fs::remove_all(folder / "Decoder.mlmodelc");
  DownloadUtils::setOfflineMode(true);
  try {
    AsrModels::load(folder, std::nullopt, V::v2);
    FAIL();
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadErrorKind::modelMissing);
  }
  EXPECT_TRUE(fs::exists(folder / "Encoder.mlmodelc"));
  EXPECT_TRUE(hub_.requests().empty());
}

// ---- Direct loads ----

class AsrModelsDirectLoadTest : public ::testing::Test {
 protected:
  platform::testing::TemporaryFolder temp_;
  platform::log::ScopedCaptureSink sink_;
};

TEST_F(AsrModelsDirectLoadTest, LoadsEveryFileFromTheFolderItself) {
  const fs::path folder = copyParakeetTestModels(V::v3, temp_.path(), "anywhere");
  // A CTC head in the folder is taken for any version.
  fs::copy(testing::parakeetTestModelFolder(V::tdtCtc110m) / "CtcHead.mlmodelc",
           folder / "CtcHead.mlmodelc", fs::copy_options::recursive);
  MLModelConfiguration configuration;
  configuration.computeUnits = MLComputeUnits::all;
  const AsrModels set =
      AsrModels::loadDirect(folder, V::v3, configuration, P::int8, MLComputeUnits::cpuAndGPU);
  ASSERT_NE(set.ctcHead(), nullptr);
  EXPECT_EQ(set.preprocessor()->configuration().computeUnits, MLComputeUnits::cpuOnly);
  EXPECT_EQ(set.encoder()->configuration().computeUnits, MLComputeUnits::cpuAndGPU);
  EXPECT_EQ(set.decoder()->configuration().computeUnits, MLComputeUnits::all);
  EXPECT_EQ(set.joint()->configuration().computeUnits, MLComputeUnits::all);
  EXPECT_EQ(set.ctcHead()->configuration().computeUnits, MLComputeUnits::all);
  EXPECT_FALSE(set.decoder()->configuration().allowLowPrecisionAccumulationOnGPU);
  EXPECT_EQ(set.vocabulary().size(), 8192u);

  const AsrModels fused = AsrModels::loadDirect(copyParakeetTestModels(V::tdtCtc110m, temp_.path()),
                                                V::tdtCtc110m, configuration);
  EXPECT_EQ(fused.encoder(), nullptr);
  EXPECT_EQ(fused.preprocessor()->configuration().computeUnits, MLComputeUnits::all);
}

TEST_F(AsrModelsDirectLoadTest, AVocabularyWithAGapBeforeTheBlankLoadsNothing) {
  const struct {
    const char* name;
    std::string vocabulary;
  } cases[] = {
      {"id 1023 missing",
       [] {
         std::string json = "{";
         for (int id = 0; id < 1023; ++id) json += "\"" + std::to_string(id) + "\": \"p\",";
         return json + "\"1024\": \"extra\"}";
       }()},
      {"empty", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No model is in the folder: the vocabulary check comes first.
    const fs::path folder = temp_ / c.name;
    testing::writeFile(folder / "parakeet_vocab.json", c.vocabulary);
    try {
      AsrModels::loadDirect(folder, V::v2);
      ADD_FAILURE();
    } catch (const AsrModelsError& error) {
      EXPECT_EQ(std::string(error.what()),
                "Failed to load ASR models: Local vocabulary must contain every token before the "
                "blank ID");
    }
  }
  // Ids past the blank, and negative ones, are neither needed nor refused.
  const fs::path full = copyParakeetTestModels(V::v2, temp_.path(), "full");
  std::string json = "{\"-1\": \"neg\", \"1024\": \"blank\", \"5000\": \"high\"";
  for (int id = 0; id < 1024; ++id) json += ", \"" + std::to_string(id) + "\": \"p\"";
  testing::writeFile(full / "parakeet_vocab.json", json + "}");
  EXPECT_EQ(AsrModels::loadDirect(full, V::v2).vocabulary().size(), 1027u);
}

TEST_F(AsrModelsDirectLoadTest, MissingAndBrokenFilesEndTheLoad) {
  const fs::path folder = copyParakeetTestModels(V::v3, temp_.path());
  fs::remove_all(folder / "JointDecisionv3.mlmodelc");
  try {
    AsrModels::loadDirect(folder, V::v3);
    FAIL();
  } catch (const AsrModelsError& error) {
    EXPECT_EQ(error.kind(), AsrModelsErrorKind::modelNotFound);
    EXPECT_EQ(std::string(error.what()), "ASR model 'JointDecisionv3.mlmodelc' not found at: " +
                                             (folder / "JointDecisionv3.mlmodelc").string());
  }
  // A CTC head that is there but broken fails the direct load of any version.
  const fs::path ja = copyParakeetTestModels(V::tdtJa, temp_.path());
  testing::writeCompiledModel(ja / "CtcHead.mlmodelc");
  EXPECT_THROW(AsrModels::loadDirect(ja, V::tdtJa), platform::Error);
}

TEST_F(AsrModelsDirectLoadTest, LoadModelFileTakesUnitsAndOnlyLowPrecisionFromTheBase) {
  const fs::path folder = testing::parakeetTestModelFolder(V::v2);
  MLModelConfiguration base;
  base.computeUnits = MLComputeUnits::all;
  base.allowLowPrecisionAccumulationOnGPU = false;
  base.functionName = "main";
  const auto model =
      AsrModels::loadModelFile("Decoder.mlmodelc", MLComputeUnits::cpuOnly, folder, base);
  EXPECT_EQ(model->configuration().computeUnits, MLComputeUnits::cpuOnly);
  EXPECT_FALSE(model->configuration().allowLowPrecisionAccumulationOnGPU);
  EXPECT_EQ(model->configuration().functionName, std::nullopt);
  base.allowLowPrecisionAccumulationOnGPU = true;
  EXPECT_TRUE(AsrModels::loadModelFile("Decoder.mlmodelc", MLComputeUnits::cpuOnly, folder, base)
                  ->configuration()
                  .allowLowPrecisionAccumulationOnGPU);
  try {
    AsrModels::loadModelFile("Nothing.mlmodelc", MLComputeUnits::cpuOnly, folder, base);
    FAIL();
  } catch (const AsrModelsError& error) {
    EXPECT_EQ(error.kind(), AsrModelsErrorKind::modelNotFound);
    EXPECT_EQ(error.location(), folder / "Nothing.mlmodelc");
  }
}

TEST(MakeFeatureProviderTest, ALaterPairOfTheSameNameWins) {
  const auto x =
      platform::ml::MLMultiArray::create({1}, platform::ml::MLMultiArrayDataType::float32);
  const auto y = platform::ml::MLMultiArray::create({2}, platform::ml::MLMultiArrayDataType::int32);
  const auto z =
      platform::ml::MLMultiArray::create({3}, platform::ml::MLMultiArrayDataType::float32);
  const auto provider = makeFeatureProvider({{"audio", x}, {"length", z}, {"audio", y}});
  EXPECT_EQ(provider->featureNames(), (std::set<std::string>{"audio", "length"}));
  EXPECT_EQ(provider->featureValue("audio")->multiArrayValue(), y);
  EXPECT_EQ(provider->featureValue("length")->multiArrayValue(), z);
}

}  // namespace
}  // namespace corvane
