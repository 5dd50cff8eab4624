#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/audio/pcm_buffer.h"

namespace sayl {

// Decides, buffer by buffer, when a streaming recognizer that has produced no text for a while
// (a pause) is due for a restart, and supplies the audio to restart it with: the last 1.5 s
// heard. The first restart in a pause comes 4.5 s of audio after the last text, each further
// one after 2.5 s more, until text arrives again.
struct LivePauseRestart {
  static constexpr double tailSeconds = 1.5;
  static constexpr double firstRestartSeconds = 4.5;
  static constexpr double laterRestartSeconds = 2.5;

  // The most recent samples of the first channel, at most 1.5 s of them.
  std::vector<float> tail;
  // Frames fed since text last arrived or since the last restart.
  long textlessFrames = 0;
  // A restart already happened in the current pause.
  bool restartedInPause = false;
  int restarts = 0;

  // `textArrived`: the recognizer produced text while it processed `buffer`. Returns a buffer
  // in `buffer`'s format holding the tail when a restart is due, else null. A buffer without
  // samples changes nothing.
  std::shared_ptr<platform::audio::PcmBuffer> feed(const platform::audio::PcmBuffer& buffer,
                                                   bool textArrived);
};

// Lower-case words with which a stretch of text continues the sentence before it, for joining the
// text of a restarted recognizer to what came before.
const std::unordered_set<std::string>& continuationWords();

}  // namespace sayl
