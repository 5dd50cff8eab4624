#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/foundation/app_logger.h"

namespace platform::ml {
class MLFeatureProvider;
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

class Supertonic3ModelStore;
class Supertonic3UnicodeProcessor;
struct Supertonic3VoiceStyle;

// Uniform values in [0, 1) for the latent noise.
using Supertonic3UniformSource = std::function<double()>;

// 24 bits of the system's cryptographic random source scaled by 2^-24: no seed, so two
// syntheses of one text differ.
double supertonic3SystemUniform();

// Turns one text chunk into audio: durations, text embedding, a noise latent refined by the
// vector estimator step by step, the vocoder, and a trim to the predicted length. A copyable
// value; copies share the store and the id table.
class Supertonic3Synthesizer {
 public:
  struct ChunkAudio {
    std::vector<float> samples;
    float duration = 0;
  };

  struct NoisyLatent {
    std::vector<float> noise;
    std::vector<float> latentMask;
    std::int64_t batch = 0;
    std::int64_t channels = 0;
    std::int64_t latentLength = 0;
  };

  Supertonic3Synthesizer(std::shared_ptr<Supertonic3ModelStore> store,
                         std::shared_ptr<const Supertonic3UnicodeProcessor> processor,
                         Supertonic3UniformSource uniform = supertonic3SystemUniform);

  // Throws Supertonic3Error; a cancellation of the caller is not watched inside one chunk.
  ChunkAudio synthesizeChunk(const std::string& text, const std::string& language,
                             const Supertonic3VoiceStyle& voiceStyle, int steps, float speed) const;

  static NoisyLatent sampleNoisyLatent(std::span<const float> durations, int sampleRate,
                                       int baseChunkSize, int chunkCompressFactor, int latentDim,
                                       const Supertonic3UniformSource& uniform);
  static std::vector<float> makeLatentMask(std::span<const std::int64_t> latentLengths,
                                           std::int64_t length);

  // Builds an array through makeFloat32; a refusal becomes invalidTensorShape at "tensor".
  static std::shared_ptr<platform::ml::MLMultiArray> makeTensor(
      std::span<const float> values, std::span<const std::int64_t> shape);
  static std::shared_ptr<platform::ml::MLMultiArray> makeTensor(
      std::span<const std::int32_t> values, std::span<const std::int64_t> shape);

  static std::shared_ptr<platform::ml::MLFeatureProvider> predict(
      const std::string& stage, const platform::ml::MLModel& model,
      const std::map<std::string, std::shared_ptr<platform::ml::MLMultiArray>>& inputs);

  // The array itself when it is float32 of the shape, else a float32 copy in that shape.
  static std::shared_ptr<platform::ml::MLMultiArray> conformLatent(
      const std::shared_ptr<platform::ml::MLMultiArray>& array,
      std::span<const std::int64_t> shape);

 private:
  AppLogger logger_{"Supertonic3Synthesizer"};
  std::shared_ptr<Supertonic3ModelStore> store_;
  std::shared_ptr<const Supertonic3UnicodeProcessor> processor_;
  Supertonic3UniformSource uniform_;
};

}  // namespace corvane
