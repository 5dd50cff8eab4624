#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/tts/pockettts/pocket_tts_mimi_keys.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

// The streaming Mimi decoder: one latent frame in, 1920 samples out, its buffers carried from
// frame to frame.
namespace corvane::PocketTtsSynthesizer {

struct MimiState {
  // State input name to tensor; a decode step replaces entries, never writes into them.
  std::map<std::string, std::shared_ptr<platform::ml::MLMultiArray>> tensors;
};

// Zero tensors of the shapes, with "constants_bin/mimi_init_state/<name>.bin" of the language
// folder read in where it exists. Throws corruptedModel for a file of the wrong size, and the
// platform's error for one that cannot be read.
MimiState loadMimiInitialState(const std::filesystem::path& languageFolder,
                               const std::map<std::string, std::vector<std::int64_t>>& shapes);

std::vector<float> decodeMimiFrame(std::span<const float> latent, MimiState& state,
                                   const platform::ml::MLModel& model,
                                   const std::string& audioOutput,
                                   const std::vector<PocketTtsMimiKeys::StatePair>& mapping);

// The first `count` values as floats, converted by declared type. Throws processingFailed when
// the array holds fewer.
std::vector<float> floatValues(const platform::ml::MLMultiArray& array, std::int64_t count);

}  // namespace corvane::PocketTtsSynthesizer
