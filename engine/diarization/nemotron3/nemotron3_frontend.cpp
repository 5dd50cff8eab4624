#include "engine/diarization/nemotron3/nemotron3_frontend.h"

#include <algorithm>

#include "engine/foundation/audio_mel_spectrogram.h"

namespace corvane {

namespace {

constexpr int kNemotron3FFT = 512;
constexpr int kNemotron3Hop = 160;
constexpr int kNemotron3Window = 400;
constexpr float kNemotron3LogFloor = 5.9604645e-8f;  // 2^-24

std::size_t nemotron3Count(std::int64_t value) { return static_cast<std::size_t>(value); }

}  // namespace

std::shared_ptr<AudioMelSpectrogram> makeNemotron3MelSpectrogram(const Nemotron3Config& config,
                                                                 float preemph) {
  return std::make_shared<AudioMelSpectrogram>(
      static_cast<int>(config.sampleRate), static_cast<int>(config.melFeatures), kNemotron3FFT,
      kNemotron3Hop, kNemotron3Window, 1, preemph, kNemotron3LogFloor,
      AudioMelSpectrogram::LogFloorMode::additive, false);
}

Nemotron3Features nemotron3WholeRecordingFeatures(const Nemotron3Config& config,
                                                  std::span<const float> samples) {
  auto flat = makeNemotron3MelSpectrogram(config, 0.97f)
                  ->computeFlat(samples, 0.0f, AudioMelSpectrogram::PaddingMode::center);
  return {std::move(flat.features), flat.frameCount, flat.paddedFrameCount};
}

Nemotron3StreamingFrontend::Nemotron3StreamingFrontend(const Nemotron3Config& config)
    : coreMel_(config.subsamplingFactor * config.chunkLen),
      leftMel_(config.subsamplingFactor * config.chunkLeftContext),
      rightMel_(config.subsamplingFactor * config.chunkRightContext),
      capacityMel_(config.chunkMelFrames()),
      melFeatures_(config.melFeatures),
      mel_(makeNemotron3MelSpectrogram(config, 0.0f)) {}

void Nemotron3StreamingFrontend::append(std::span<const float> samples) {
  audio_.insert(audio_.end(), samples.begin(), samples.end());
  samplesReceived_ += static_cast<std::int64_t>(samples.size());
}

void Nemotron3StreamingFrontend::reset() {
  audio_.clear();
  melCache_.clear();
  audioStart_ = 0;
  samplesReceived_ = 0;
  melCacheStart_ = 0;
  melFramesComputed_ = 0;
  nextCoreMel_ = 0;
}

std::int64_t Nemotron3StreamingFrontend::cachedMelFrames() const {
  return static_cast<std::int64_t>(melCache_.size()) / melFeatures_;
}

void Nemotron3StreamingFrontend::computeMel(bool flush) {
  constexpr std::int64_t half = kNemotron3FFT / 2;
  const std::int64_t n = samplesReceived_;
  std::int64_t target = 0;
  if (flush) {
    target = n > 0 ? (n + kNemotron3FFT - kNemotron3Window) / kNemotron3Hop + 1 : 0;
  } else {
    target = n >= half ? (n - half) / kNemotron3Hop + 1 : 0;
  }
  if (melFramesComputed_ >= target) return;

  const std::int64_t first = melFramesComputed_ * kNemotron3Hop - half;
  const std::int64_t end = (target - 1) * kNemotron3Hop + half;
  emphasised_.assign(nemotron3Count(end - first), 0.0f);
  // Samples before the stream and after the audio stay zero: the centre padding.
  for (std::int64_t index = std::max<std::int64_t>(first, 0); index < std::min(n, end); ++index) {
    const float sample = audio_[nemotron3Count(index - audioStart_)];
    const float before = index > 0 ? audio_[nemotron3Count(index - 1 - audioStart_)] : 0.0f;
    emphasised_[nemotron3Count(index - first)] = index > 0 ? sample - preemph_ * before : sample;
  }
  mel_->computeFlat(emphasised_, frames_, 0.0f, AudioMelSpectrogram::PaddingMode::prePadded,
                    static_cast<int>(target - melFramesComputed_));
  melCache_.insert(
      melCache_.end(), frames_.features.begin(),
      frames_.features.begin() + static_cast<std::ptrdiff_t>(frames_.frameCount * melFeatures_));
  melFramesComputed_ = target;

  // One sample before the next frame's span stays for its pre-emphasis.
  const std::int64_t keep =
      std::min(n, std::max<std::int64_t>(target * kNemotron3Hop - half - 1, 0));
  if (keep > audioStart_) {
    audio_.erase(audio_.begin(), audio_.begin() + (keep - audioStart_));
    audioStart_ = keep;
  }
}

bool Nemotron3StreamingFrontend::nextChunk(bool flush, Nemotron3Chunk& chunk) {
  computeMel(flush);
  std::int64_t coreEnd = nextCoreMel_ + coreMel_;
  if (!flush && melFramesComputed_ < coreEnd + rightMel_) return false;
  if (flush && nextCoreMel_ >= melFramesComputed_) return false;
  coreEnd = std::min(coreEnd, melFramesComputed_);
  const std::int64_t right = std::min(melFramesComputed_ - coreEnd, rightMel_);
  const std::int64_t left = std::min(nextCoreMel_, leftMel_);
  const std::int64_t start = nextCoreMel_ - left;

  chunk.features.assign(nemotron3Count(capacityMel_ * melFeatures_), 0.0f);
  const auto from = melCache_.begin() + (start - melCacheStart_) * melFeatures_;
  const auto to = melCache_.begin() + (coreEnd + right - melCacheStart_) * melFeatures_;
  std::copy(from, to, chunk.features.begin());
  chunk.length = coreEnd + right - start;
  chunk.leftOffset = left;
  chunk.rightOffset = right;

  nextCoreMel_ = coreEnd;
  const std::int64_t firstNeeded = coreEnd - leftMel_;
  if (firstNeeded > melCacheStart_) {
    melCache_.erase(melCache_.begin(),
                    melCache_.begin() + (firstNeeded - melCacheStart_) * melFeatures_);
    melCacheStart_ = firstNeeded;
  }
  return true;
}

Nemotron3FeatureLoader::Nemotron3FeatureLoader(const Nemotron3Config& config,
                                               std::span<const float> featSeq,
                                               std::int64_t featLength, std::int64_t featSeqLength)
    : lcMel_(config.subsamplingFactor * config.chunkLeftContext),
      rcMel_(config.subsamplingFactor * config.chunkRightContext),
      coreMel_(config.subsamplingFactor * config.chunkLen),
      melFeatures_(config.melFeatures),
      capacityMel_(config.chunkMelFrames()),
      featSeq_(featSeq),
      featLength_(featLength),
      featSeqLength_(featSeqLength) {}

std::optional<Nemotron3Chunk> Nemotron3FeatureLoader::next() {
  if (startFeat_ >= featLength_) return std::nullopt;
  const std::int64_t end = std::min(featLength_, startFeat_ + coreMel_);
  const std::int64_t left = std::min(startFeat_, lcMel_);
  const std::int64_t right = std::min(featLength_ - end, rcMel_);
  Nemotron3Chunk chunk;
  chunk.features.assign(nemotron3Count(capacityMel_ * melFeatures_), 0.0f);
  const auto source =
      featSeq_.subspan(nemotron3Count((startFeat_ - left) * melFeatures_),
                       nemotron3Count((end + right - startFeat_ + left) * melFeatures_));
  std::copy(source.begin(), source.end(), chunk.features.begin());
  chunk.length = std::max<std::int64_t>(
      0, std::min(end + right - (startFeat_ - left), featSeqLength_ - startFeat_ + left));
  chunk.leftOffset = left;
  chunk.rightOffset = right;
  startFeat_ = end;
  return chunk;
}

}  // namespace corvane
