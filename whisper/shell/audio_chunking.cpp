#include "whisper/shell/audio_chunking.h"

#include <string>

#include "whisper/core/logging.h"

namespace larkspur {

using ferrowind::Logging;

std::vector<std::shared_ptr<TranscriptionResult>> AudioChunking::updateSeekOffsetsForResults(
    const std::vector<ChunkOutcome>& chunkedResults,
    const std::vector<AudioChunk>& audioChunks) const {
  std::vector<std::shared_ptr<TranscriptionResult>> updated;
  for (std::size_t i = 0; i < chunkedResults.size() && i < audioChunks.size(); ++i) {
    if (chunkedResults[i].error) {
      try {
        std::rethrow_exception(chunkedResults[i].error);
      } catch (const std::exception& error) {
        Logging::debug("Error transcribing chunk " + std::to_string(i) + ": " + error.what());
      } catch (...) {
        Logging::debug("Error transcribing chunk " + std::to_string(i) + ": unknown error");
      }
      continue;
    }
    const std::int64_t sampleOffset = audioChunks[i].seekOffsetIndex;
    const float offsetSeconds = static_cast<float>(sampleOffset) / 16000.0f;
    for (const auto& result : chunkedResults[i].results) {
      auto segments = result->segments();
      for (auto& segment : segments) {
        segment.seek += sampleOffset;
        segment.start += offsetSeconds;
        segment.end += offsetSeconds;
        if (segment.words) {
          for (auto& word : *segment.words) {
            word.start += offsetSeconds;
            word.end += offsetSeconds;
          }
        }
      }
      result->setSegments(std::move(segments));
      result->setSeekTime(offsetSeconds);
      updated.push_back(result);
    }
  }
  return updated;
}

}  // namespace larkspur
