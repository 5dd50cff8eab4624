#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/asr/offline/cohere/cohere_asr_error.h"
#include "engine/asr/offline/cohere/cohere_pipeline.h"
#include "engine/asr/offline/cohere/testing/scripted_cohere_decoder.h"
#include "platform/json/json.h"
#include "platform/log/capture_sink.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace cohere_model_loading_test {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLMultiArrayDataType;
using Variant = CoherePipeline::DecoderVariant;

void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

platform::ml::MLModelDescription encoderDescription() {
  platform::ml::MLModelDescription description;
  description.inputDescriptions = {platform::ml::testing::multiArrayFeature(
      "input_features", {1, 128, 3500}, MLMultiArrayDataType::float32)};
  return description;
}

class CohereModelLoadingTest : public ::testing::Test {
 protected:
  fs::path encoderUrl() const { return folder.path() / "cohere_encoder.mlmodelc"; }
  fs::path decoderUrl(Variant variant) const {
    return folder.path() / CoherePipeline::fileName(variant);
  }

  platform::testing::TemporaryFolder folder;
  platform::ml::testing::ScriptedModel encoder{
      encoderUrl(), encoderDescription(),
      [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
        return platform::ml::testing::ScriptedOutputs{};
      }};
};

TEST_F(CohereModelLoadingTest, LoadsBothModelsWithTheComputeUnitsAndTheVocabulary) {
  const testing::ScriptedCohereDecoder decoder(
      decoderUrl(Variant::v2),
      [](const testing::CohereDecoderStep&) { return testing::cohereOneHot(3); });
  fs::create_directories(decoderUrl(Variant::v2));
  writeText(folder.path() / "vocab.json", R"({"0": "<unk>", "x": "skip", "-1": "neg"})");

  const platform::log::ScopedCaptureSink capture;
  const auto models = CoherePipeline::loadModels(folder.path(), folder.path(), folder.path(),
                                                 Variant::v2, MLComputeUnits::cpuAndNeuralEngine);
  EXPECT_EQ(models.vocabulary, (CohereVocabulary{{0, "<unk>"}, {-1, "neg"}}));
  EXPECT_EQ(models.decoderVariant, Variant::v2);
  EXPECT_EQ(models.decoder->configuration().computeUnits, MLComputeUnits::cpuAndNeuralEngine);
  ASSERT_EQ(encoder.loads().size(), 1u);
  EXPECT_EQ(encoder.loads()[0].computeUnits, MLComputeUnits::cpuAndNeuralEngine);
  std::vector<std::string> messages;
  for (const auto& record : capture.records()) {
    if (record.category == "CoherePipeline") messages.push_back(record.message);
  }
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Loading encoder from " + encoderUrl().string(),
                                      "Loading decoder from " + decoderUrl(Variant::v2).string(),
                                      "Loaded vocabulary with 2 tokens"}));
}

TEST_F(CohereModelLoadingTest, AMissingVariantFailsBeforeAnythingLoads) {
  fs::create_directories(decoderUrl(Variant::v2));
  try {
    CoherePipeline::loadModels(folder.path(), folder.path(), folder.path(), Variant::v1,
                               MLComputeUnits::all);
    ADD_FAILURE() << "loaded a missing decoder";
  } catch (const CohereAsrError& error) {
    EXPECT_EQ(error.kind(), CohereAsrErrorKind::modelNotFound);
    EXPECT_EQ(std::string(error.what()), "Model not found: Decoder not found at " +
                                             decoderUrl(Variant::v1).string() + " (variant: v1).");
  }
  EXPECT_TRUE(encoder.loads().empty());
}

TEST_F(CohereModelLoadingTest, ADecoderWithItsCachesInsideIsRefused) {
  platform::ml::MLModelDescription inner;
  inner.inputDescriptions = {
      platform::ml::testing::multiArrayFeature("input_id", {1, 1}, MLMultiArrayDataType::int32)};
  const platform::ml::testing::ScriptedModel decoder(
      decoderUrl(Variant::v2), inner,
      [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
        return platform::ml::testing::ScriptedOutputs{};
      });
  fs::create_directories(decoderUrl(Variant::v2));
  writeText(folder.path() / "vocab.json", "{}");
  try {
    CoherePipeline::loadModels(folder.path(), folder.path(), folder.path(), Variant::v2,
                               MLComputeUnits::all);
    ADD_FAILURE() << "loaded a decoder without external caches";
  } catch (const CohereAsrError& error) {
    EXPECT_EQ(std::string(error.what()), "Decoding failed: Decoder at " +
                                             decoderUrl(Variant::v2).string() +
                                             " is not cache-external (missing k_cache_0).");
  }
}

TEST(CohereVocabularyTest, OnlyAnObjectOfStringsIsAVocabulary) {
  const platform::testing::TemporaryFolder folder;
  struct Case {
    std::string json;
    bool invalidFormat;
  };
  for (const Case& c : {Case{R"(["a", "b"])", true}, Case{R"({"1": "a", "2": 3})", true},
                        Case{R"("text")", true}}) {
    writeText(folder.path() / "vocab.json", c.json);
    try {
      loadCohereVocabulary(folder.path());
      ADD_FAILURE() << c.json;
    } catch (const CohereAsrError& error) {
      EXPECT_EQ(std::string(error.what()), "Model not found: Invalid vocab.json format");
    }
  }
  writeText(folder.path() / "vocab.json", "{not json");
  EXPECT_THROW(loadCohereVocabulary(folder.path()), platform::json::JsonError);
  fs::remove(folder.path() / "vocab.json");
  EXPECT_THROW(loadCohereVocabulary(folder.path()), platform::json::JsonError);
  writeText(folder.path() / "vocab.json",
            R"({"+7": "a", "99999999999": "b", "08": "c", "9223372036854775808": "d"})");
  EXPECT_EQ(loadCohereVocabulary(folder.path()),
            (CohereVocabulary{{7, "a"}, {99999999999, "b"}, {8, "c"}}));
}

}  // namespace cohere_model_loading_test
}  // namespace corvane
