#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/diarization/lseend/lseend_metadata.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane::testing {

// A small LS-EEND geometry: 8 kHz, 80-sample hops, 200-sample windows (nFFT 256), 8 mel bins,
// chunks of 4 output frames of 2 mel frames, 3 mel frames of context, 2 speakers, a delay of
// `convDelay` output frames.
LSEENDMetadata smallLseendMetadata(std::int64_t convDelay = 1);

// The description of an LS-EEND model of that geometry; `config` is the creator-defined "config"
// text (none when empty).
platform::ml::MLModelDescription lseendModelDescription(const LSEENDMetadata& metadata,
                                                        const std::string& config);

// Computes the probabilities of one chunk, frame-major (chunkSize × maxSpeakers), from the
// input's features and valid mask and the number of chunks the state has seen before it.
using LSEENDProbabilities = std::function<std::vector<float>(
    std::span<const float> features, std::span<const float> mask, std::int64_t chunkIndex)>;

// A scripted LS-EEND model at `url`: "enc_scale" counts the chunks (every other state passes
// through unchanged) and the probabilities come from `probabilities`.
class ScriptedLseendModel {
 public:
  ScriptedLseendModel(std::filesystem::path url, LSEENDMetadata metadata,
                      LSEENDProbabilities probabilities);

  int predictionCount() const { return model_.predictionCount(); }

 private:
  platform::ml::testing::ScriptedModel model_;
};

// The count kept in a state's "enc_scale".
std::int64_t lseendChunkCount(const platform::ml::MLMultiArray& encRetScale);

}  // namespace corvane::testing
