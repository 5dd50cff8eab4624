#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/diarization/nemotron3/nemotron3_config.h"
#include "engine/foundation/audio_mel_spectrogram.h"

namespace corvane {

// One model window of log-mel frames: left context, core and right context, frame-major and
// zero-padded to the full window, with how many frames are real and how many of them are
// context on each side.
struct Nemotron3Chunk {
  std::vector<float> features;
  std::int64_t length = 0;
  std::int64_t leftOffset = 0;
  std::int64_t rightOffset = 0;

  friend bool operator==(const Nemotron3Chunk&, const Nemotron3Chunk&) = default;
};

// The 16 kHz log-mel front end of the Nemotron 3 models (512-point transform, 10 ms hop, 400
// sample symmetric window, 128 bands). Whole recordings take pre-emphasis inside the
// spectrogram; the streaming front end applies it itself so that it carries across pieces.
std::shared_ptr<AudioMelSpectrogram> makeNemotron3MelSpectrogram(const Nemotron3Config& config,
                                                                 float preemph);

// The mel frames of a whole recording, centre-padded: (N + 112) / 160 + 1 frames for N samples.
struct Nemotron3Features {
  std::vector<float> mel;
  std::int64_t melLength = 0;
  std::int64_t numFrames = 0;
};
Nemotron3Features nemotron3WholeRecordingFeatures(const Nemotron3Config& config,
                                                  std::span<const float> samples);

// Audio in pieces of any size to model windows: frames are computed once, on the newest audio,
// only when their whole centred span has arrived (or, flushing, up to the end of the audio), and
// only what later chunks still need is kept.
class Nemotron3StreamingFrontend {
 public:
  explicit Nemotron3StreamingFrontend(const Nemotron3Config& config);

  void append(std::span<const float> samples);
  void reset();
  void computeMel(bool flush);
  // The next window into `chunk`, whose storage is reused; false (`chunk` untouched) when none
  // is complete.
  bool nextChunk(bool flush, Nemotron3Chunk& chunk);

  std::int64_t samplesReceived() const { return samplesReceived_; }
  std::int64_t melFramesComputed() const { return melFramesComputed_; }
  std::int64_t cachedMelFrames() const;
  std::int64_t retainedSamples() const { return static_cast<std::int64_t>(audio_.size()); }

 private:
  std::int64_t coreMel_;
  std::int64_t leftMel_;
  std::int64_t rightMel_;
  std::int64_t capacityMel_;
  std::int64_t melFeatures_;
  std::shared_ptr<AudioMelSpectrogram> mel_;
  AudioMelSpectrogram::FlatResult frames_;  // reused by every computation
  float preemph_ = 0.97f;
  std::vector<float> audio_;
  std::int64_t audioStart_ = 0;
  std::int64_t samplesReceived_ = 0;
  std::vector<float> melCache_;
  std::int64_t melCacheStart_ = 0;
  std::int64_t melFramesComputed_ = 0;
  std::int64_t nextCoreMel_ = 0;
  std::vector<float> emphasised_;
};

// The same windows cut from the mel frames of a whole recording.
class Nemotron3FeatureLoader {
 public:
  // `featLength` frames are chunked; `featSeqLength` of them count as valid.
  Nemotron3FeatureLoader(const Nemotron3Config& config, std::span<const float> featSeq,
                         std::int64_t featLength, std::int64_t featSeqLength);

  std::optional<Nemotron3Chunk> next();

 private:
  std::int64_t lcMel_;
  std::int64_t rcMel_;
  std::int64_t coreMel_;
  std::int64_t melFeatures_;
  std::int64_t capacityMel_;
  std::span<const float> featSeq_;
  std::int64_t featLength_;
  std::int64_t featSeqLength_;
  std::int64_t startFeat_ = 0;
};

}  // namespace corvane
