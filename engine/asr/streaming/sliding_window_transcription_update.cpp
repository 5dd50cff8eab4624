#include "engine/asr/streaming/sliding_window_transcription_update.h"

namespace corvane {

std::vector<std::string> SlidingWindowTranscriptionUpdate::tokenTexts() const {
  std::vector<std::string> texts;
  texts.reserve(tokenTimings.size());
  for (const TokenTiming& timing : tokenTimings) texts.push_back(timing.token);
  return texts;
}

}  // namespace corvane
