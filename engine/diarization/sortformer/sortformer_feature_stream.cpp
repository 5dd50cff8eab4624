#include "engine/diarization/sortformer/sortformer_feature_stream.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/audio_mel_spectrogram.h"

namespace corvane {
namespace {

constexpr std::int64_t kHalfFft = 256;
constexpr std::int64_t kHalfWindow = 200;
constexpr float kPreemphasis = 0.97f;

}  // namespace

std::unique_ptr<AudioMelSpectrogram> makeSortformerMelSpectrogram() {
  return std::make_unique<AudioMelSpectrogram>(16000, 128, 512, 160, 400, 1, kPreemphasis,
                                               5.9604645e-8f,
                                               AudioMelSpectrogram::LogFloorMode::additive, false);
}

SortformerFeatureStream::SortformerFeatureStream(const SortformerConfig& config)
    : config_(config), mel_(makeSortformerMelSpectrogram()) {
  reset();
}

SortformerFeatureStream::~SortformerFeatureStream() = default;

void SortformerFeatureStream::reset() {
  features_.clear();
  features_.reserve(static_cast<std::size_t>((config_.chunkMelFrames() + config_.coreFrames()) *
                                             config_.melFeatures));
  startFeat_ = 0;
  lastAudioSample_ = 0.0f;
  melFramesEmitted_ = 0;
  inputExhausted_ = false;
  samplesReceived_ = 0;
  audio_.clear();
  // The first frame is centred on the first sample, as in an analysis of the whole signal.
  audio_.resize(kHalfFft, 0.0f);
}

std::int64_t SortformerFeatureStream::bufferedFrames() const {
  return static_cast<std::int64_t>(features_.size()) / config_.melFeatures;
}

void SortformerFeatureStream::append(std::span<const float> samples) {
  if (inputExhausted_) return;
  audio_.insert(audio_.end(), samples.begin(), samples.end());
  samplesReceived_ += static_cast<std::int64_t>(samples.size());
  if (samplesReceived_ < kHalfWindow) return;
  const std::int64_t available = (samplesReceived_ - kHalfWindow) / config_.melStride + 1;
  emitFrames(available - melFramesEmitted_);
}

void SortformerFeatureStream::flush() {
  if (inputExhausted_) return;
  inputExhausted_ = true;
  if (samplesReceived_ == 0) return;
  const std::int64_t total =
      (samplesReceived_ + 2 * kHalfFft - config_.melWindow) / config_.melStride + 1;
  const std::int64_t missing = total - melFramesEmitted_;
  if (missing <= 0) return;
  // A decay whose pre-emphasised value is zero, as the zeros of a padded analysis are.
  float tail = audio_.empty() ? 0.0f : audio_.back();
  for (std::int64_t i = 0; i < kHalfFft; ++i) {
    tail *= kPreemphasis;
    audio_.push_back(tail);
  }
  emitFrames(missing);
}

void SortformerFeatureStream::emitFrames(std::int64_t count) {
  if (count <= 0) return;
  AudioMelSpectrogram::FlatResult& frames = frames_;
  mel_->computeFlat(audio_, frames, lastAudioSample_, AudioMelSpectrogram::PaddingMode::prePadded,
                    static_cast<int>(count));
  features_.insert(features_.end(), frames.features.begin(),
                   frames.features.begin() + count * config_.melFeatures);
  const std::int64_t consumed = count * config_.melStride;
  lastAudioSample_ = audio_[static_cast<std::size_t>(consumed - 1)];
  audio_.erase(audio_.begin(), audio_.begin() + consumed);
  melFramesEmitted_ += count;
}

std::optional<SortformerFeatureChunk> SortformerFeatureStream::peekChunk() const {
  const std::int64_t frames = bufferedFrames();
  const std::int64_t leftFrames = config_.chunkLeftContext * config_.subsamplingFactor;
  const std::int64_t rightFrames = config_.chunkRightContext * config_.subsamplingFactor;
  const std::int64_t end = std::min(frames, startFeat_ + config_.coreFrames());
  if (startFeat_ >= end) return std::nullopt;
  std::int64_t stop = end + rightFrames;
  if (frames < stop) {
    if (!inputExhausted_) return std::nullopt;
    stop = frames;
  }
  const std::int64_t used = std::min(startFeat_, leftFrames);
  const std::int64_t begin = startFeat_ - used;
  const std::int64_t width = config_.melFeatures;
  SortformerFeatureChunk chunk;
  chunk.features = std::span<const float>(features_).subspan(
      static_cast<std::size_t>(begin * width), static_cast<std::size_t>((stop - begin) * width));
  chunk.melFrames = stop - begin;
  chunk.leftContextFrames = used;
  chunk.rightContextFrames = stop - end;
  return chunk;
}

void SortformerFeatureStream::consumeChunk() {
  const std::int64_t end = std::min(bufferedFrames(), startFeat_ + config_.coreFrames());
  if (startFeat_ >= end) return;
  startFeat_ = end;
  // Only the next chunk's left context stays in front of it.
  const std::int64_t drop = end - config_.chunkLeftContext * config_.subsamplingFactor;
  if (drop > 0) {
    features_.erase(features_.begin(), features_.begin() + drop * config_.melFeatures);
    startFeat_ -= drop;
  }
}

std::optional<SortformerFeatureChunk> SortformerFeatureStream::nextChunk() {
  auto chunk = peekChunk();
  if (!chunk) return std::nullopt;
  const std::size_t begin = static_cast<std::size_t>(chunk->features.data() - features_.data());
  chunkFeatures_.assign(
      features_.begin() + static_cast<std::ptrdiff_t>(begin),
      features_.begin() + static_cast<std::ptrdiff_t>(begin + chunk->features.size()));
  consumeChunk();
  chunk->features = chunkFeatures_;
  return chunk;
}

}  // namespace corvane
