#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/foundation/audio_mel_spectrogram.h"
#include "engine/models/sortformer_config.h"

namespace corvane {

// Log-mel settings of every Sortformer front end: 16 kHz, 512-point FFT, 10 ms hop, 25 ms
// symmetric Hann window, 128 bands up to 8 kHz, pre-emphasis 0.97, floor 2^-24 added.
std::unique_ptr<AudioMelSpectrogram> makeSortformerMelSpectrogram();

// One model chunk in mel frames: its core with the context in front of it and behind it.
struct SortformerFeatureChunk {
  std::span<const float> features;  // frame-major, melFeatures values a frame
  std::int64_t melFrames = 0;
  std::int64_t leftContextFrames = 0;   // mel frames before the core
  std::int64_t rightContextFrames = 0;  // mel frames after the core
};

// Samples in pieces of any size become the same frames as an analysis of the whole signal, and
// the frames are cut into model chunks. Only what the next frames and the next chunk need stays
// buffered.
class SortformerFeatureStream {
 public:
  explicit SortformerFeatureStream(const SortformerConfig& config);
  ~SortformerFeatureStream();
  SortformerFeatureStream(const SortformerFeatureStream&) = delete;
  SortformerFeatureStream& operator=(const SortformerFeatureStream&) = delete;

  // A new session: no samples, no frames, the analysis padding in front.
  void reset();
  // Buffers the samples and computes every frame they complete; ignored once flushed.
  void append(std::span<const float> samples);
  // Computes the last frames from a padded end; later samples are ignored until reset.
  void flush();
  // The next chunk, absent until its core and right context are there. Once flushed the frames
  // left over are chunked with whatever right context exists, so every frame reaches the model.
  // The chunk's span lives until the next call.
  std::optional<SortformerFeatureChunk> nextChunk();
  // The same chunk without taking it: its span lives until the stream changes, and a failure
  // while it is used leaves it in place for the next attempt.
  std::optional<SortformerFeatureChunk> peekChunk() const;
  void consumeChunk();

  bool inputExhausted() const { return inputExhausted_; }
  std::int64_t samplesReceived() const { return samplesReceived_; }
  std::int64_t melFramesEmitted() const { return melFramesEmitted_; }
  std::int64_t bufferedSamples() const { return static_cast<std::int64_t>(audio_.size()); }
  std::int64_t bufferedFrames() const;

 private:
  void emitFrames(std::int64_t count);

  SortformerConfig config_;
  std::unique_ptr<AudioMelSpectrogram> mel_;
  AudioMelSpectrogram::FlatResult frames_;  // reused by every emission
  std::vector<float> audio_;
  float lastAudioSample_ = 0.0f;
  std::int64_t samplesReceived_ = 0;
  std::int64_t melFramesEmitted_ = 0;
  bool inputExhausted_ = false;
  std::vector<float> features_;
  std::int64_t startFeat_ = 0;
  std::vector<float> chunkFeatures_;
};

// A whole recording's frames cut into the same chunks as the stream makes, the tail included.
class SortformerFeatureLoader {
 public:
  struct Chunk {
    std::vector<float> chunkFeatures;
    std::int64_t chunkLength = 0;  // mel frames
    std::int64_t leftOffset = 0;
    std::int64_t rightOffset = 0;
  };

  SortformerFeatureLoader(const SortformerConfig& config, std::span<const float> audio);

  std::optional<Chunk> next();

  std::int64_t numChunks() const { return numChunks_; }
  std::int64_t featLength() const { return featLength_; }

 private:
  std::int64_t numChunks_ = 0;
  std::int64_t lc_ = 0;
  std::int64_t rc_ = 0;
  std::int64_t chunkLen_ = 0;
  std::int64_t melFeatures_ = 0;
  std::vector<float> featSeq_;
  std::int64_t featLength_ = 0;
  std::int64_t startFeat_ = 0;
  std::int64_t endFeat_ = 0;
};

}  // namespace corvane
