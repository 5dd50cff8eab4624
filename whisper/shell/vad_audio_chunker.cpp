#include "whisper/shell/vad_audio_chunker.h"

#include <algorithm>
#include <string>

#include "platform/text/number_text.h"
#include "whisper/core/logging.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/audio_window.h"
#include "whisper/shell/voice_activity_detector.h"

namespace larkspur {

using ferrowind::Logging;

namespace {

std::string chunkSecondsText(std::int64_t sampleIndex) {
  return platform::text::fixedPointText(static_cast<float>(sampleIndex) / 16000.0f, 2);
}

}  // namespace

VADAudioChunker::VADAudioChunker(std::int64_t windowPadding,
                                 std::shared_ptr<const VoiceActivityDetector> vad)
    : windowPadding_(windowPadding),
      vad_(vad ? std::move(vad) : std::make_shared<const EnergyVAD>()) {}

std::int64_t VADAudioChunker::splitOnMiddleOfLongestSilence(std::span<const float> audioArray,
                                                            std::int64_t startIndex,
                                                            std::int64_t endIndex) const {
  const std::int64_t middle = startIndex + (endIndex - startIndex) / 2;
  const auto flags = vad_->voiceActivity(audioArray.subspan(
      static_cast<std::size_t>(middle), static_cast<std::size_t>(endIndex - middle)));
  const auto silence = VoiceActivityDetector::findLongestSilence(flags);
  if (!silence) return endIndex;
  const std::int64_t middleFrame = silence->first + (silence->second - silence->first) / 2;
  return middle + middleFrame * vad_->frameLengthSamples();
}

std::vector<AudioChunk> VADAudioChunker::chunkAll(
    std::span<const float> audioArray, std::int64_t maxChunkLength,
    const std::optional<DecodingOptions>& decodeOptions) {
  const auto length = static_cast<std::int64_t>(audioArray.size());
  const auto chunkOf = [&](std::int64_t start, std::int64_t end) {
    Logging::debug("Found chunk from " + chunkSecondsText(start) + " to " + chunkSecondsText(end));
    return AudioChunk{start,
                      std::vector<float>(audioArray.begin() + start, audioArray.begin() + end)};
  };
  if (length <= maxChunkLength) return {AudioChunk{0, {audioArray.begin(), audioArray.end()}}};
  std::vector<AudioChunk> chunks;
  for (auto [clipStart, clipEnd] :
       seekClipRanges(decodeOptions.value_or(DecodingOptions{}), length)) {
    // A clip end past the audio would cut a chunk out of range.
    clipEnd = std::min(clipEnd, length);
    const std::int64_t limit = clipEnd - windowPadding_;
    std::int64_t current = clipStart;
    bool cut = false;
    while (current < limit) {
      if (current >= length) {
        throw ferrowind::WhisperError(ferrowind::WhisperErrorKind::audioProcessingFailed,
                                      "startIndex is outside the buffer size");
      }
      const std::int64_t chunkEnd =
          current + maxChunkLength < clipEnd
              ? splitOnMiddleOfLongestSilence(audioArray, current,
                                              std::min(current + maxChunkLength, length))
              : clipEnd;
      if (chunkEnd <= current) break;
      chunks.push_back(chunkOf(current, chunkEnd));
      current = chunkEnd;
      cut = true;
    }
    // What remains after the last cut is speech too, however short.
    if (cut && current < clipEnd) chunks.push_back(chunkOf(current, clipEnd));
  }
  return chunks;
}

}  // namespace larkspur
