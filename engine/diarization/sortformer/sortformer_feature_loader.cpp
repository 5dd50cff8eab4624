#include <algorithm>

#include "engine/diarization/sortformer/sortformer_feature_stream.h"
#include "engine/foundation/audio_mel_spectrogram.h"

namespace corvane {

SortformerFeatureLoader::SortformerFeatureLoader(const SortformerConfig& config,
                                                 std::span<const float> audio)
    : lc_(config.chunkLeftContext * config.subsamplingFactor),
      rc_(config.chunkRightContext * config.subsamplingFactor),
      chunkLen_(config.chunkLen * config.subsamplingFactor),
      melFeatures_(config.melFeatures) {
  const auto mel = makeSortformerMelSpectrogram();
  auto frames = mel->computeFlat(audio, 0.0f, AudioMelSpectrogram::PaddingMode::center);
  featLength_ = frames.frameCount;
  featSeq_ = std::move(frames.features);
  featSeq_.resize(static_cast<std::size_t>(featLength_ * melFeatures_));
  // Every frame lands in some chunk's core, the last chunks taking what right context is left.
  numChunks_ = (featLength_ + chunkLen_ - 1) / chunkLen_;
}

std::optional<SortformerFeatureLoader::Chunk> SortformerFeatureLoader::next() {
  endFeat_ = std::min(featLength_, startFeat_ + chunkLen_);
  if (startFeat_ >= endFeat_) return std::nullopt;
  const std::int64_t stop = std::min(featLength_, endFeat_ + rc_);
  Chunk chunk;
  chunk.leftOffset = std::min(lc_, startFeat_);
  const std::int64_t begin = startFeat_ - chunk.leftOffset;
  chunk.chunkFeatures.assign(featSeq_.begin() + begin * melFeatures_,
                             featSeq_.begin() + stop * melFeatures_);
  chunk.chunkLength = stop - begin;
  chunk.rightOffset = stop - endFeat_;
  startFeat_ = endFeat_;
  return chunk;
}

}  // namespace corvane
