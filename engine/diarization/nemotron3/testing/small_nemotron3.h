#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "engine/diarization/nemotron3/nemotron3_config.h"
#include "platform/ml/ml_model_description.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane::testing {

// A small Nemotron 3 geometry: 2 speakers, 16-value embeddings, 2 mel frames of 16 bands per
// model frame, 2 outputs per model frame, windows of 3 core frames and 1 of right context, a
// FIFO of 4 and a cache of 6 (2 frames leave an overflowing FIFO).
Nemotron3Config smallNemotron3Config(bool split = false);

// The model's feature names and shapes for `config`; outputs named in `leftOut` are not
// described.
platform::ml::MLModelDescription nemotron3ModelDescription(
    const Nemotron3Config& config, const std::vector<std::string>& leftOut = {});

// The packed order of the monolithic model's inputs, as a scripted model sees them.
struct Nemotron3ScriptedStep {
  std::vector<float> cache;            // the cache's valid rows, then the FIFO's
  std::vector<float> chunkEmbeddings;  // the chunk's model frames, as the model pre-encodes them
  std::vector<float> chunk;            // the chunk window's mel frames
  std::int64_t chunkMelLength = 0;
  std::int64_t cacheLength = 0;
  std::int64_t fifoLength = 0;
};

// Per packed frame and speaker the probability, from what the step holds: frames of the cache and
// FIFO first, then the chunk's model frames; the rest is padding.
using Nemotron3Listener = std::function<std::vector<float>(const Nemotron3ScriptedStep& step)>;

// A monolithic scripted model: a model frame's embedding holds its loudest low band value in its
// first half and its loudest high band value in its second; the 10 ms outputs repeat the 80 ms
// ones.
platform::ml::testing::ScriptedFunction scriptedNemotron3(const Nemotron3Config& config,
                                                          Nemotron3Listener listener);

}  // namespace corvane::testing
