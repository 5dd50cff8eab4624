#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/ane_memory_optimizer.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/vad_config.h"
#include "engine/foundation/vad_segment.h"
#include "engine/foundation/vad_segmentation_config.h"
#include "engine/foundation/vad_state.h"
#include "engine/foundation/vad_stream.h"
#include "engine/models/download_progress.h"
#include "platform/ml/ml_prediction_options.h"

namespace platform::audio {
class PcmBuffer;
}  // namespace platform::audio

namespace platform::ml {
class MLModel;
class MLDictionaryFeatureProvider;
}  // namespace platform::ml

namespace corvane {

class AudioConverter;

// The engine's voice-activity detector: runs the Silero model over 256 ms chunks of 16 kHz mono
// audio, carrying its recurrent state from chunk to chunk. It scores single chunks, whole signals
// and stream steps (whose state the caller keeps), and cuts signals into speech segments.
//
// One call at a time: every operation takes the manager's lock and runs on the caller's thread.
// Chunk failures are VadError.
class VadManager {
 public:
  static constexpr int sampleRate = 16000;
  static constexpr int chunkSize = 4096;
  static constexpr int contextSize = VadState::contextSize;
  static constexpr int modelInputSize = contextSize + chunkSize;
  static constexpr int stateSize = VadState::stateSize;
  static constexpr std::string_view modelFileName = "silero-vad-unified-256ms-v6.2.1.mlmodelc";

  // In library corvane_vad_download, which brings the model downloads: a detector with its model
  // found in the models folder below `modelDirectory` (default: "<Application Support>/Corvane")
  // or downloaded there first, loaded with `config.computeUnits`. Download and load errors pass
  // through; VadError(modelLoadingFailed) when the load gives no Silero model.
  static std::unique_ptr<VadManager> load(VadConfig config = VadConfig::defaultConfig(),
                                          const ProgressHandler& progressHandler = {});
  static std::unique_ptr<VadManager> load(VadConfig config,
                                          const std::filesystem::path& modelDirectory,
                                          const ProgressHandler& progressHandler = {});

  // A detector over a model already loaded.
  VadManager(VadConfig config, std::shared_ptr<platform::ml::MLModel> vadModel);
  ~VadManager();
  VadManager(const VadManager&) = delete;
  VadManager& operator=(const VadManager&) = delete;

  bool isAvailable() const;
  const VadConfig& config() const { return config_; }

  // Scores one chunk from `inputState` (zero state when absent). A chunk shorter than 4,096
  // samples is extended by its last sample (zeros when empty). A longer one is scored piece by
  // piece, 4,096 samples at a time with the state carried through; its probability is the
  // highest of the pieces', so speech anywhere in it counts.
  VadResult processChunk(std::span<const float> chunk,
                         const std::optional<VadState>& inputState = std::nullopt);

  // One result per 4,096 samples (the last chunk holds the rest), from the zero state on; empty
  // for no samples. The first failure ends the call.
  std::vector<VadResult> process(std::span<const float> samples);
  std::vector<VadResult> processSamples(std::span<const float> samples) { return process(samples); }
  // The same for an audio file or a buffer in any format, first brought to 16 kHz mono float;
  // conversion errors pass through.
  std::vector<VadResult> process(const std::filesystem::path& audioFile);
  std::vector<VadResult> process(const platform::audio::PcmBuffer& buffer);

  // One step of a stream: scores the chunk from `state` and reports speech starting or ending.
  // `state` is left as it is; the new one comes back in the result. `timeResolution` is the
  // number of decimals of an event's time in seconds, given only with `returnSeconds`.
  VadStreamResult processStreamingChunk(std::span<const float> chunk, const VadStreamState& state,
                                        const VadSegmentationConfig& config, bool returnSeconds,
                                        int timeResolution);

  // The speech in a signal as times in seconds, in order.
  std::vector<VadSegment> segmentSpeech(std::span<const float> samples,
                                        const VadSegmentationConfig& config);
  // The samples of each speech segment.
  std::vector<std::vector<float>> segmentSpeechAudio(std::span<const float> samples,
                                                     const VadSegmentationConfig& config);

 private:
  // Members only; the model comes later.
  explicit VadManager(VadConfig config);
  static std::unique_ptr<VadManager> loadFrom(VadConfig config,
                                              const std::filesystem::path& baseDirectory,
                                              const ProgressHandler& progressHandler);

  VadResult processChunkLocked(std::span<const float> chunk, const VadState& state);
  std::vector<VadResult> processLocked(std::span<const float> samples);
  std::vector<VadSegment> segmentSpeechLocked(std::span<const float> samples,
                                              const VadSegmentationConfig& config);
  // Runs the model on one piece of at most 4,096 samples; leaves the next state in `state`.
  float modelStep(std::span<const float> piece, VadState& state);
  void prepareInputs();

  mutable std::mutex mutex_;
  AppLogger logger_;
  const VadConfig config_;
  std::unique_ptr<AudioConverter> audioConverter_;
  ANEMemoryOptimizer memoryOptimizer_;
  std::shared_ptr<platform::ml::MLModel> vadModel_;

  // The pooled input arrays and a provider over them, made on the first chunk and reused.
  std::shared_ptr<platform::ml::MLMultiArray> audioInput_;
  std::shared_ptr<platform::ml::MLMultiArray> hiddenInput_;
  std::shared_ptr<platform::ml::MLMultiArray> cellInput_;
  std::unique_ptr<platform::ml::MLDictionaryFeatureProvider> inputs_;
  // Arrays the model writes its outputs into, shaped after the first prediction's outputs.
  platform::ml::MLPredictionOptions outputOptions_;
};

}  // namespace corvane
