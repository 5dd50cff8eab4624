#pragma once

#include <string>
#include <vector>

#include "app/audio/async_stream.h"

namespace sayl {

// The whole live text of a session so far (not a delta), joined across recognizer restarts and
// cleaned of special tokens.
struct LiveTranscriptUpdate {
  std::string text;

  friend bool operator==(const LiveTranscriptUpdate&, const LiveTranscriptUpdate&) = default;
};

// What opening a live session gives its caller. `updates` keeps only the newest unread text and
// ends when the session is closed, cancelled or superseded; `token` is the session's number,
// compared with the service's current one before cancelling so a newer session is never hit.
struct LiveSessionHandle {
  AsyncStream<LiveTranscriptUpdate> updates;  // made with StreamBuffering::newest
  int token = 0;
};

// A stretch of live speech, in session seconds, that produced no text.
struct LiveGap {
  double start = 0;
  double end = 0;
  double speechSeconds = 0;

  friend bool operator==(const LiveGap&, const LiveGap&) = default;
};

// The speech gate's statistics over a recording.
struct SpeechDetection {
  float maxProbability = 0;  // 0 for a recording without chunks
  int speechChunks = 0;
  int totalChunks = 0;

  friend bool operator==(const SpeechDetection&, const SpeechDetection&) = default;
};

// A closed range of seconds: the stretch in which the start sound can be heard.
struct SecondsRange {
  double lower = 0;
  double upper = 0;

  friend bool operator==(const SecondsRange&, const SecondsRange&) = default;
};

}  // namespace sayl
