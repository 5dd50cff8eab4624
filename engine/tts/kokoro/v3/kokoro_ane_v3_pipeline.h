#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/tts/kokoro/v3/kokoro_ane_v3_native_source.h"
#include "platform/ml/ml_compute_units.h"

namespace platform::ml {
class MLFeatureProvider;
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

// One v3 utterance: 24 kHz mono audio, 600 samples per acoustic frame.
struct KokoroAneV3Output {
  std::vector<float> samples;
  std::int64_t acousticFrames = 0;
  std::vector<std::int32_t> predictedDurations;
  // Milliseconds per model key that ran, plus "NativeSource" on the fast path.
  std::map<std::string, double> stageTimes;
  bool usedFastVocoder = false;
};

// The v3 generation of Kokoro over one package's base, fast and decoder folders: fixed-shape
// Albert encoders and decoders picked by size, a source generator fed by the native harmonic
// source, and the legacy Noise and Vocoder stages when no decoder is large enough. Models are
// loaded once (packages compiled beside themselves on first use); runs are serialised, so each
// model serves one prediction at a time.
class KokoroAneV3Pipeline {
 public:
  using Inputs = std::map<std::string, std::shared_ptr<platform::ml::MLMultiArray>>;

  // Throws KokoroAneV3Error, the parameters file's, file-system and model runtime errors.
  KokoroAneV3Pipeline(const std::filesystem::path& baseFolder,
                      const std::filesystem::path& fastFolder,
                      const std::filesystem::path& decoderFolder);
  ~KokoroAneV3Pipeline();
  KokoroAneV3Pipeline(const KokoroAneV3Pipeline&) = delete;
  KokoroAneV3Pipeline& operator=(const KokoroAneV3Pipeline&) = delete;

  // Token ids 0...177 (2 to 512 of them), 256 style values (timbre, then prosody style) and a
  // speed in the positive Float16 range. Throws KokoroAneV3Error, model runtime errors
  // unchanged, or platform::CancellationError when `stop` is asked before a prediction.
  KokoroAneV3Output synthesize(std::span<const std::int32_t> tokens, std::span<const float> style,
                               float speed, std::stop_token stop = {});

  const std::vector<std::int64_t>& albertBuckets() const { return albertBuckets_; }
  const std::vector<std::int64_t>& decoderBuckets() const { return decoderBuckets_; }

  // The distinct sizes n of the entries prefix + n with extension "mlpackage" or "mlmodelc",
  // ascending.
  static std::vector<std::int64_t> discoverBuckets(const std::filesystem::path& folder,
                                                   const std::string& prefix);
  // The compiled bundle stem + ".mlmodelc", compiled from stem + ".mlpackage" when the bundle is
  // absent, was made from other package contents or by another runtime, or does not load.
  // Throws KokoroAneV3Error missingModel(stem) when neither is present.
  static std::shared_ptr<platform::ml::MLModel> loadModel(const std::filesystem::path& folder,
                                                          const std::string& stem,
                                                          platform::ml::MLComputeUnits units,
                                                          bool lowPrecisionAccumulation);
  static void removeQuietly(const std::filesystem::path& path);
  // A Float16 copy of a rank-2 or rank-3 array (first dimension 1) with its last dimension cut
  // or zero-padded to `length`; strides of the source are honoured.
  static std::shared_ptr<platform::ml::MLMultiArray> resizeLastAxis(
      const platform::ml::MLMultiArray& array, std::int64_t length);

 private:
  std::shared_ptr<platform::ml::MLFeatureProvider> predict(
      const std::string& key, Inputs inputs, std::map<std::string, double>& stageTimes,
      const std::stop_token& stop) const;
  KokoroAneV3Output synthesizeLocked(std::span<const std::int32_t> tokens,
                                     std::span<const float> style, float speed,
                                     const std::stop_token& stop) const;

  std::map<std::string, std::shared_ptr<platform::ml::MLModel>> models_;
  std::vector<std::int64_t> albertBuckets_;
  std::vector<std::int64_t> decoderBuckets_;
  KokoroAneV3NativeSource source_;
  std::mutex lock_;
};

}  // namespace corvane
