#include "engine/diarization/sortformer/sortformer_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/diarization/sortformer/sortformer_error.h"
#include "engine/diarization/sortformer/testing/scripted_sortformer_model.h"
#include "platform/log/capture_sink.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace sortformer_models_test {

using platform::ml::MLComputeUnits;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

const std::map<std::string, std::string> kFastMetadata{{"chunk_len", "6"},
                                                       {"chunk_left_context", "1"},
                                                       {"chunk_right_context", "7"},
                                                       {"fifo_len", "40"},
                                                       {"spkcache_len", "188"}};

std::optional<SortformerModels::EmbeddedConfig> embeddedFrom(
    const std::map<std::string, std::string>& metadata) {
  platform::testing::TemporaryFolder folder;
  const SortformerConfig& config = SortformerConfig::defaultConfig();
  testing::ScriptedSortformerModel scripted(folder / "main.mlmodelc", config, metadata);
  return SortformerModels(config, platform::ml::MLModel::load(folder / "main.mlmodelc"), 0.0)
      .embeddedConfig();
}

TEST(SortformerModelsTest, EmbeddedConfigReadsPlainDecimalsOnly) {
  EXPECT_EQ(embeddedFrom(kFastMetadata), (SortformerModels::EmbeddedConfig{6, 1, 7, 40, 188}));
  const struct {
    const char* value;
    std::optional<std::int64_t> fifoLen;
  } rows[] = {{"+41", 41},           {"-3", -3},
              {" 40", std::nullopt}, {"40 ", std::nullopt},
              {"", std::nullopt},    {"+-4", std::nullopt},
              {"4x", std::nullopt},  {"99999999999999999999", std::nullopt}};
  for (const auto& row : rows) {
    auto metadata = kFastMetadata;
    metadata["fifo_len"] = row.value;
    const auto embedded = embeddedFrom(metadata);
    EXPECT_EQ(embedded.has_value(), row.fifoLen.has_value()) << row.value;
    if (embedded && row.fifoLen) {
      EXPECT_EQ(embedded->fifoLen, *row.fifoLen) << row.value;
    }
  }
  auto missing = kFastMetadata;
  missing.erase("spkcache_len");
  EXPECT_EQ(embeddedFrom(missing), std::nullopt);
}

// A model that records its inputs and answers with the outputs a test names.
struct RecordingModel {
  explicit RecordingModel(ScriptedOutputs outputs) {
    const SortformerConfig& config = SortformerConfig::defaultConfig();
    MLModelDescription description;
    description.inputDescriptions = {
        multiArrayFeature("chunk", {1, 112, 128}, MLMultiArrayDataType::float32),
        multiArrayFeature("chunk_lengths", {1}, MLMultiArrayDataType::int32),
        multiArrayFeature("spkcache", {1, 188, 512}, MLMultiArrayDataType::float32),
        multiArrayFeature("spkcache_lengths", {1}, MLMultiArrayDataType::int32),
        multiArrayFeature("fifo", {1, 40, 512}, MLMultiArrayDataType::float32),
        multiArrayFeature("fifo_lengths", {1}, MLMultiArrayDataType::int32)};
    scripted = std::make_unique<ScriptedModel>(
        folder / "main.mlmodelc", description, [this, outputs](const auto& input, auto*) {
          for (const char* name : {"chunk", "spkcache", "fifo"}) {
            const MLMultiArray& array = inputArray(input, name);
            seen[name].assign(array.data<float>(), array.data<float>() + array.count());
          }
          for (const char* name : {"chunk_lengths", "spkcache_lengths", "fifo_lengths"}) {
            lengths[name] = static_cast<std::int64_t>(inputArray(input, name).value(0));
          }
          return outputs;
        });
    models.emplace(config, platform::ml::MLModel::load(folder / "main.mlmodelc"), 1.5);
  }

  platform::testing::TemporaryFolder folder;
  std::unique_ptr<ScriptedModel> scripted;
  std::optional<SortformerModels> models;
  std::map<std::string, std::vector<float>> seen;
  std::map<std::string, std::int64_t> lengths;
};

std::shared_ptr<MLMultiArray> floats(std::vector<float> values) {
  auto array = MLMultiArray::create({static_cast<std::int64_t>(values.size())},
                                    MLMultiArrayDataType::float32);
  std::copy(values.begin(), values.end(), array->data<float>());
  return array;
}

std::shared_ptr<MLMultiArray> ints(std::vector<std::int32_t> values) {
  auto array =
      MLMultiArray::create({static_cast<std::int64_t>(values.size())}, MLMultiArrayDataType::int32);
  std::copy(values.begin(), values.end(), array->data<std::int32_t>());
  return array;
}

TEST(SortformerModelsTest, InputsAreCutOrZeroPaddedToTheirBuffers) {
  RecordingModel model({{"speaker_preds", floats({0.5f})},
                        {"chunk_pre_encoder_embs", floats({})},
                        {"chunk_pre_encoder_lengths", ints({3})}});
  const SortformerConfig& config = SortformerConfig::defaultConfig();
  const std::vector<float> longChunk(112 * 128 + 5, 2.0f);
  const std::vector<float> shortFifo(3, 4.0f);
  const std::vector<float> cache(188 * 512, 1.0f);
  const auto output = model.models->runMainModel(longChunk, 104, cache, 188, shortFifo, 1, config);
  EXPECT_EQ(model.seen["chunk"], std::vector<float>(112 * 128, 2.0f));
  std::vector<float> fifo(40 * 512, 0.0f);
  std::fill_n(fifo.begin(), 3, 4.0f);
  EXPECT_EQ(model.seen["fifo"], fifo);
  EXPECT_EQ(model.seen["spkcache"], cache);
  EXPECT_EQ(model.lengths["chunk_lengths"], 104);
  EXPECT_EQ(model.lengths["spkcache_lengths"], 188);
  EXPECT_EQ(model.lengths["fifo_lengths"], 1);
  EXPECT_EQ(output.predictions, std::vector<float>{0.5f});
  EXPECT_TRUE(output.chunkEmbeddings.empty());
  EXPECT_EQ(output.chunkLength, 3);

  // A second, shorter chunk leaves no trace of the first in the shared buffer.
  model.models->runMainModel(std::vector<float>(10, 7.0f), 1, {}, 0, {}, 0, config);
  std::vector<float> chunk(112 * 128, 0.0f);
  std::fill_n(chunk.begin(), 10, 7.0f);
  EXPECT_EQ(model.seen["chunk"], chunk);
}

TEST(SortformerModelsTest, OutputNamesFallBackInOrder) {
  const struct {
    const char* name;
    ScriptedOutputs outputs;
    std::string result;  // the predictions' first value and the length, or the error
  } rows[] = {
      {"both prediction names",
       {{"speaker_preds_out", floats({1.0f})},
        {"speaker_preds", floats({2.0f})},
        {"chunk_pre_encoder_embs", floats({})},
        {"chunk_pre_encoder_lengths", ints({4})}},
       "1 4"},
      {"empty preferred lengths",
       {{"speaker_preds", floats({2.0f})},
        {"chunk_pre_encoder_embs_out", floats({})},
        {"chunk_pre_encoder_lengths_out", ints({})},
        {"chunk_pre_encoder_lengths", ints({5})}},
       "2 5"},
      {"no predictions",
       {{"chunk_pre_encoder_embs", floats({})}, {"chunk_pre_encoder_lengths", ints({4})}},
       "Inference failed: Missing speaker_preds or speaker_preds_out"},
      {"both lengths empty",
       {{"speaker_preds", floats({2.0f})},
        {"chunk_pre_encoder_embs", floats({})},
        {"chunk_pre_encoder_lengths_out", ints({})},
        {"chunk_pre_encoder_lengths", ints({})}},
       "Inference failed: Missing chunk_pre_encoder_lengths or chunk_pre_encoder_lengths_out"},
      {"lengths as floats",
       {{"speaker_preds", floats({2.0f})},
        {"chunk_pre_encoder_embs", floats({})},
        {"chunk_pre_encoder_lengths", floats({4.0f})}},
       "Inference failed: Missing chunk_pre_encoder_lengths or chunk_pre_encoder_lengths_out"},
      {"no embeddings",
       {{"speaker_preds", floats({2.0f})}, {"chunk_pre_encoder_lengths", ints({4})}},
       "Inference failed: Missing chunk_pre_encoder_embs_out"},
  };
  for (const auto& row : rows) {
    RecordingModel model(row.outputs);
    std::string result;
    try {
      const auto output =
          model.models->runMainModel({}, 0, {}, 0, {}, 0, SortformerConfig::defaultConfig());
      result = platform::text::integerText(static_cast<int>(output.predictions.at(0))) + " " +
               platform::text::integerText(output.chunkLength);
    } catch (const SortformerError& error) {
      result = error.what();
    }
    EXPECT_EQ(result, row.result) << row.name;
  }
}

TEST(SortformerModelsTest, LargeFp16HeadsRunOnTheProcessorOfSmallMachines) {
  SortformerConfig palettized = SortformerConfig::highContextV2();
  palettized.precision = ModelNames::Sortformer::ModelPrecision::palettized;
  const struct {
    const SortformerConfig& config;
    double memory;
    MLComputeUnits units;
  } rows[] = {
      {SortformerConfig::highContextV2_1(), 8.0, MLComputeUnits::all},
      {SortformerConfig::highContextV2_1(), 7.5, MLComputeUnits::cpuOnly},
      {SortformerConfig::highContextV2(), 4.0, MLComputeUnits::cpuOnly},
      {palettized, 4.0, MLComputeUnits::all},
      {SortformerConfig::fastV2_1(), 4.0, MLComputeUnits::all},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(SortformerModels::recommendedComputeUnits(row.config, row.memory), row.units);
  }
  platform::log::ScopedCaptureSink sink;
  SortformerModels::recommendedComputeUnits(SortformerConfig::highContextV2_1(), 7.5);
  ASSERT_EQ(sink.records().size(), 1u);
  EXPECT_EQ(sink.records()[0].message,
            "Loading large fp16 highContextV2_1 head on a 7.5GB device with .cpuOnly to avoid the "
            "multi-minute ANE compile hang (issue #726). Use SortformerConfig.precision = "
            ".palettized for an ANE-friendly ~330MB build, or pass computeUnits explicitly to "
            "override.");
}

TEST(SortformerModelsTest, HubLoadRefusesAConfigurationWithoutVariantBeforeFetching) {
  platform::testing::TemporaryFolder folder;
  SortformerConfig custom = SortformerConfig::defaultConfig();
  custom.modelVariant.reset();
  try {
    SortformerModels::loadFromHuggingFace(custom, folder.path(), MLComputeUnits::cpuOnly, {});
    FAIL() << "loaded";
  } catch (const SortformerError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Failed to load Sortformer model: Unsupported Sortformer configuration");
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace sortformer_models_test
}  // namespace corvane
