#include "engine/diarization/sortformer/testing/scripted_sortformer_model.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/ml/ml_model_error.h"
#include "platform/ml/testing/scripted_features.h"

namespace corvane::testing {
namespace {

using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;

constexpr std::int64_t kSpeakers = SortformerConfig::numSpeakers;
constexpr std::int64_t kDims = SortformerConfig::preEncoderDims;
constexpr std::int64_t kBands = SortformerConfig::melFeatures;
constexpr std::int64_t kMelPerFrame = SortformerConfig::subsamplingFactor;

MLModelDescription scriptedSortformerDescription(const SortformerConfig& config,
                                                 std::map<std::string, std::string> metadata) {
  MLModelDescription description;
  description.inputDescriptions = {
      multiArrayFeature("chunk", {1, config.chunkMelFrames(), kBands},
                        MLMultiArrayDataType::float32),
      multiArrayFeature("chunk_lengths", {1}, MLMultiArrayDataType::int32),
      multiArrayFeature("spkcache", {1, config.spkcacheLen, kDims}, MLMultiArrayDataType::float32),
      multiArrayFeature("spkcache_lengths", {1}, MLMultiArrayDataType::int32),
      multiArrayFeature("fifo", {1, config.fifoLen, kDims}, MLMultiArrayDataType::float32),
      multiArrayFeature("fifo_lengths", {1}, MLMultiArrayDataType::int32)};
  description.outputDescriptions = {
      multiArrayFeature("speaker_preds", {1, -1, kSpeakers}, MLMultiArrayDataType::float32),
      multiArrayFeature("chunk_pre_encoder_embs", {1, -1, kDims}, MLMultiArrayDataType::float32),
      multiArrayFeature("chunk_pre_encoder_lengths", {1}, MLMultiArrayDataType::int32)};
  description.metadata.creatorDefined = std::move(metadata);
  return description;
}

}  // namespace

ScriptedSortformerModel::ScriptedSortformerModel(std::filesystem::path url,
                                                 const SortformerConfig& config,
                                                 std::map<std::string, std::string> metadata,
                                                 float silenceLevel)
    : failFrom_(std::make_shared<int>(-1)),
      calls_(std::make_shared<int>(0)),
      model_(std::move(url), scriptedSortformerDescription(config, std::move(metadata)),
             [failFrom = failFrom_, calls = calls_, silenceLevel](
                 const platform::ml::MLFeatureProvider& input, platform::ml::MLState*) {
               const int call = (*calls)++;
               if (*failFrom >= 0 && call >= *failFrom) {
                 throw platform::ml::MLModelError(platform::ml::MLModelErrorKind::generic,
                                                  "scripted prediction failure");
               }
               const auto length = [&](const char* name) {
                 return static_cast<std::int64_t>(inputArray(input, name).value(0));
               };
               const std::int64_t cached = length("spkcache_lengths");
               const std::int64_t queued = length("fifo_lengths");
               const std::int64_t melFrames = length("chunk_lengths");
               const std::int64_t frames = (melFrames + kMelPerFrame - 1) / kMelPerFrame;
               const MLMultiArray& chunk = inputArray(input, "chunk");
               auto preds = MLMultiArray::create({1, cached + queued + frames, kSpeakers},
                                                 MLMultiArrayDataType::float32);
               auto embeddings =
                   MLMultiArray::create({1, frames, kDims}, MLMultiArrayDataType::float32);
               auto lengths = MLMultiArray::create({1}, MLMultiArrayDataType::int32);
               lengths->setValue(0, static_cast<double>(frames));
               float* out = preds->data<float>();
               for (const auto& [name, rows] :
                    {std::pair{"spkcache", cached}, std::pair{"fifo", queued}}) {
                 const float* source = inputArray(input, name).data<float>();
                 for (std::int64_t row = 0; row < rows; ++row) {
                   std::copy_n(source + row * kDims, kSpeakers, out);
                   out += kSpeakers;
                 }
               }
               float* embedding = embeddings->data<float>();
               std::fill_n(embedding, frames * kDims, 0.0f);
               const float* mel = chunk.data<float>();
               for (std::int64_t frame = 0; frame < frames; ++frame) {
                 float loudest = -1e30f;
                 std::int64_t loudestBand = 0;
                 for (std::int64_t m = frame * kMelPerFrame;
                      m < std::min(melFrames, (frame + 1) * kMelPerFrame); ++m) {
                   for (std::int64_t band = 0; band < kBands; ++band) {
                     if (mel[m * kBands + band] > loudest) {
                       loudest = mel[m * kBands + band];
                       loudestBand = band;
                     }
                   }
                 }
                 const std::int64_t slot = loudestBand / (kBands / kSpeakers);
                 for (std::int64_t s = 0; s < kSpeakers; ++s) {
                   const float activity = loudest > silenceLevel && s == slot ? 0.9f : 0.05f;
                   out[s] = activity;
                   embedding[frame * kDims + s] = activity;
                 }
                 out += kSpeakers;
               }
               return platform::ml::testing::ScriptedOutputs{
                   {"speaker_preds", preds},
                   {"chunk_pre_encoder_embs", embeddings},
                   {"chunk_pre_encoder_lengths", lengths}};
             }) {}

}  // namespace corvane::testing
