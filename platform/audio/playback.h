#pragma once

#include <optional>
#include <string>

namespace platform::audio {

struct PlaybackOptions {
  // The output device's uid; absent, or a uid that matches no output device, plays on the
  // server's default output.
  std::optional<std::string> deviceUid;
  float volume = 1.0f;  // linear gain, clamped to 0...1
};

enum class PlaybackEnd {
  completed,  // every sample was played
  stopped,    // stop() or the handle's destruction ended it early
  failed,     // the server refused or dropped the stream
};

// One sound playing. Destroying the handle stops it; no end callback runs after the destructor
// has returned.
class Playback {
 public:
  virtual ~Playback() = default;

  virtual void stop() = 0;
  // The uid of the output device the sound plays on; empty until the server has said.
  virtual std::string deviceUid() const = 0;
};

}  // namespace platform::audio
