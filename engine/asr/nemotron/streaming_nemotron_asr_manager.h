#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/asr/nemotron/nemotron_chunk_size.h"
#include "engine/asr/nemotron/nemotron_streaming_config.h"
#include "engine/asr/streaming/streaming_asr_manager.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/asr_result.h"
#include "engine/models/download_progress.h"
#include "platform/ml/ml_model_configuration.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

class AudioConverter;
class NemotronMelExtractor;
class Tokenizer;

// The live recognizer of the English Nemotron cache-aware streaming model: chunks of
// chunkMelFrames × 160 samples go through the encoder, whose caches and mel context carry from
// chunk to chunk, and a greedy transducer decoder whose prediction-network state carries too.
//
// A chunk either succeeds whole or changes nothing (caches, mel context, decoder state, tokens,
// counters), and its samples leave the buffer only once it succeeded, so a failed chunk can be
// retried as it was. An operation holds the recognizer's mutex for its whole run; the partial
// callback is called under it and must not call back in.
class StreamingNemotronAsrManager final : public StreamingAsrManager {
 public:
  // What a finish returns: the text and the timings of its tokens.
  struct FinishedTranscript {
    std::string text;
    std::vector<TokenTiming> tokenTimings;
  };

  // Without a configuration the models run on the CPU and Neural Engine with low-precision
  // accumulation allowed.
  explicit StreamingNemotronAsrManager(
      std::optional<platform::ml::MLModelConfiguration> configuration = std::nullopt,
      NemotronChunkSize chunkSize = NemotronChunkSize::ms1120);
  ~StreamingNemotronAsrManager() override;

  platform::ml::MLModelConfiguration configuration() const;
  NemotronChunkSize chunkSize() const { return chunkSize_; }
  NemotronStreamingConfig config() const;
  // For tests of the refusal: whether this machine can run the int8 models.
  void setHasNeuralEngine(bool available);

  // Loads the encoder, prediction and joint networks (and the fused step model when present),
  // "tokenizer.json" and "metadata.json", then starts a fresh stream.
  void loadModelsFromDirectory(const std::filesystem::path& folder);
  // Makes the chunk size's repository complete under `modelsRoot` (the default models folder
  // when absent), downloading what is missing, then loads it.
  void downloadAndLoadModels(
      const std::optional<std::filesystem::path>& modelsRoot = std::nullopt,
      const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
      const ProgressHandler& progress = {});

  // "Nemotron 0.6B (" + the loaded model's chunk milliseconds + "ms)".
  std::string displayName() const override;
  void loadModels() override;
  void appendAudio(const platform::audio::PcmBuffer& buffer) override;
  // Also appends samples that are already 16 kHz mono.
  void appendSamples(std::span<const float> samples);
  // Appends the buffer and decodes every complete chunk; the text goes to the callback.
  std::string processAudio(const platform::audio::PcmBuffer& buffer);
  void processBufferedAudio() override;
  // Decodes every complete chunk, then the rest zero-padded to one chunk, and returns the text
  // of every token since the last finish or reset.
  std::string finish() override;
  // `finish`, with the timings of the tokens its text was made of.
  FinishedTranscript finishWithTimings();
  void reset() override;
  void cleanup() override;
  void setPartialTranscriptCallback(PartialTranscriptCallback callback) override;
  std::string partialTranscript() const override;
  std::vector<TokenTiming> tokenTimings() const;

 private:
  struct Models;
  struct StreamState;

  void loadModelsFromDirectoryLocked(const std::filesystem::path& folder);
  void resetStatesLocked();
  void requireModels() const;
  void runChunkLoop();
  std::string finishLocked();
  void decodeChunk(std::span<const float> samples);
  std::string transcriptLocked() const;

  AppLogger logger_{"NemotronStreaming"};
  mutable std::mutex mutex_;
  NemotronChunkSize chunkSize_;
  platform::ml::MLModelConfiguration configuration_;
  bool hasNeuralEngine_ = true;
  std::unique_ptr<AudioConverter> audioConverter_;
  NemotronStreamingConfig config_;
  std::unique_ptr<Models> models_;
  std::unique_ptr<StreamState> state_;
  std::vector<float> audioBuffer_;
  std::vector<int> accumulatedTokenIds_;
  std::vector<TokenTiming> accumulatedTokenTimings_;
  std::vector<TokenTiming> lastFinishTokenTimings_;
  std::int64_t absoluteFrameBase_ = 0;
  std::int64_t processedChunks_ = 0;
  PartialTranscriptCallback partialCallback_;
};

}  // namespace corvane
