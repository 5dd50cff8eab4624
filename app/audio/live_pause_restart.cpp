#include "app/audio/live_pause_restart.h"

#include <algorithm>

namespace sayl {

std::shared_ptr<platform::audio::PcmBuffer> LivePauseRestart::feed(
    const platform::audio::PcmBuffer& buffer, bool textArrived) {
  const auto frames = buffer.frameLength();
  if (frames == 0 || buffer.channelCount() == 0) return nullptr;
  const double rate = buffer.sampleRate();

  const auto samples = buffer.samples(0);
  tail.insert(tail.end(), samples.begin(), samples.end());
  const auto keep = static_cast<std::size_t>(tailSeconds * rate);
  if (tail.size() > keep)
    tail.erase(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(tail.size() - keep));

  if (textArrived) {
    textlessFrames = 0;
    restartedInPause = false;
    return nullptr;
  }
  textlessFrames += frames;
  const double threshold = rate * (restartedInPause ? laterRestartSeconds : firstRestartSeconds);
  if (static_cast<double>(textlessFrames) < threshold) return nullptr;

  auto restart =
      platform::audio::PcmBuffer::make(buffer.format(), static_cast<std::uint32_t>(tail.size()));
  if (!restart) return nullptr;
  std::copy(tail.begin(), tail.end(), restart->channelData(0));
  restart->setFrameLength(static_cast<std::uint32_t>(tail.size()));
  textlessFrames = 0;
  restartedInPause = true;
  ++restarts;
  return restart;
}

const std::unordered_set<std::string>& continuationWords() {
  static const std::unordered_set<std::string> words{
      "and", "but",  "or", "so", "because", "which", "that", "then", "to",    "of",   "with",
      "for", "from", "in", "on", "as",      "than",  "if",   "when", "where", "while"};
  return words;
}

}  // namespace sayl
