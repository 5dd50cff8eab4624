#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "whisper/shell/audio_chunking.h"

namespace larkspur {

class VoiceActivityDetector;

// Cuts long audio into chunks of at most a given length, each cut in the middle of the longest
// silence of the candidate chunk's second half, so that words stay whole.
class VADAudioChunker : public AudioChunking {
 public:
  // A null detector is the default energy detector.
  explicit VADAudioChunker(std::int64_t windowPadding = 16000,
                           std::shared_ptr<const VoiceActivityDetector> vad = nullptr);

  // Every sample of each clip range lies in exactly one chunk: a range's remainder after the
  // last cut becomes a chunk of its own even when it is shorter than the window padding.
  // Throws ferrowind::WhisperError(audioProcessingFailed) for a range that starts past the audio.
  std::vector<AudioChunk> chunkAll(std::span<const float> audioArray, std::int64_t maxChunkLength,
                                   const std::optional<DecodingOptions>& decodeOptions) override;
  // Where to end the candidate chunk [startIndex, endIndex).
  virtual std::int64_t splitOnMiddleOfLongestSilence(std::span<const float> audioArray,
                                                     std::int64_t startIndex,
                                                     std::int64_t endIndex) const;

  std::int64_t windowPadding() const { return windowPadding_; }
  const std::shared_ptr<const VoiceActivityDetector>& vad() const { return vad_; }

 private:
  std::int64_t windowPadding_;
  std::shared_ptr<const VoiceActivityDetector> vad_;
};

}  // namespace larkspur
