#include "engine/asr/offline/paraformer/paraformer_models.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/asr/offline/paraformer/testing/paraformer_test_models.h"
#include "engine/foundation/asr_error.h"
#include "engine/models/testing/test_files.h"
#include "platform/log/capture_sink.h"
#include "platform/ml/ml_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace paraformer_models_test {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

fs::path paraformerCopy(const platform::testing::TemporaryFolder& folder) {
  fs::copy(testing::paraformerTestModelsFolder(), folder.path(), fs::copy_options::recursive);
  return folder.path();
}

TEST(ParaformerConfigTest, BucketsAndPrecisions) {
  struct Case {
    int frames;
    int bucket;
  };
  for (const Case c : {Case{0, 128}, Case{100, 128}, Case{128, 128}, Case{129, 256}, Case{512, 512},
                       Case{1025, 1800}, Case{5000, 1800}}) {
    EXPECT_EQ(ParaformerConfig::bucket(c.frames), c.bucket) << c.frames;
  }
  EXPECT_EQ(paraformerPrecisionFromRawValue("int8"), ParaformerPrecision::int8);
  EXPECT_EQ(paraformerPrecisionFromRawValue("FP16"), std::nullopt);
  EXPECT_EQ(ParaformerModels::requiredModelNames(ParaformerPrecision::int8),
            (std::set<std::string>{
                "ParaformerPreprocessor.mlmodelc", "ParaformerEncoder_int8.mlmodelc",
                "ParaformerCifAlphas.mlmodelc", "ParaformerDecoder_int8.mlmodelc", "vocab.json"}));
}

TEST(ParaformerModelsTest, LoadsEitherPrecisionAndCompilesAPackage) {
  const platform::log::ScopedCaptureSink log;
  EXPECT_TRUE(ParaformerModels::modelsExist(testing::paraformerTestModelsFolder(),
                                            ParaformerPrecision::fp16));
  // The int8 encoder is only a package: absent for the check, yet it loads.
  EXPECT_FALSE(ParaformerModels::modelsExist(testing::paraformerTestModelsFolder(),
                                             ParaformerPrecision::int8));
  for (const auto precision : {ParaformerPrecision::fp16, ParaformerPrecision::int8}) {
    const ParaformerModels models =
        ParaformerModels::load(testing::paraformerTestModelsFolder(), precision);
    EXPECT_EQ(models.preprocessor->configuration().computeUnits, MLComputeUnits::cpuOnly);
    EXPECT_EQ(models.encoder->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_EQ(models.decoder->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_EQ(models.vocabulary.at(3), "你");
  }
  bool logged = false;
  for (const auto& record : log.records()) {
    logged = logged || record.message == "Loaded Paraformer (encoder/decoder: int8, vocab: 10)";
  }
  EXPECT_TRUE(logged);
}

TEST(ParaformerModelsTest, AMissingModelIsNamedAfterTheOnesBeforeItLoaded) {
  const platform::testing::TemporaryFolder temporary;
  const fs::path folder = paraformerCopy(temporary);
  fs::remove_all(folder / "ParaformerCifAlphas.mlmodelc");
  try {
    ParaformerModels::load(folder, ParaformerPrecision::fp16);
    ADD_FAILURE() << "loaded without the CIF-alphas model";
  } catch (const ASRError& error) {
    EXPECT_EQ(std::string(error.what()),
              "ASR processing failed: Paraformer model not found: ParaformerCifAlphas");
  }
}

TEST(ParaformerModelsTest, ReadsEitherVocabularyShapeAndRefusesOthers) {
  const platform::testing::TemporaryFolder folder;
  struct Case {
    const char* json;
    std::map<int, std::string> pieces;
  };
  for (const Case& c : {Case{R"(["a", "b", "c", "d"])", {{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}}},
                        Case{R"({"7": "x", "x": "y"})", {{7, "x"}}}, Case{"[]", {}}}) {
    testing::writeFile(folder.path() / "vocab.json", c.json);
    EXPECT_EQ(ParaformerModels::loadVocabulary(folder.path()), c.pieces) << c.json;
  }
  for (const char* json : {"5", "not json", R"({"1": 2})"}) {
    testing::writeFile(folder.path() / "vocab.json", json);
    try {
      ParaformerModels::loadVocabulary(folder.path());
      ADD_FAILURE() << json;
    } catch (const ASRError& error) {
      EXPECT_EQ(std::string(error.what()),
                "ASR processing failed: Failed to parse vocab.json (expected array or dict)");
    }
  }
  fs::remove(folder.path() / "vocab.json");
  EXPECT_ANY_THROW(ParaformerModels::loadVocabulary(folder.path()));
}

}  // namespace paraformer_models_test
}  // namespace corvane
