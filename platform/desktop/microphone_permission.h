#pragma once

namespace platform::desktop {

enum class RecordPermission { granted, denied, undetermined };

// Whether the application may record. Linux has no permission prompt: the answer is whether a
// capture stream can be opened, which only the audio layer knows, so the application wires an
// implementation over it.
class MicrophonePermission {
 public:
  virtual ~MicrophonePermission() = default;
  virtual RecordPermission recordPermission() = 0;
  // Whether the sound server answers at all: a microphone refused while it does not is the
  // server's absence, which the user mends otherwise than a missing microphone.
  virtual bool soundServerReachable() = 0;
};

}  // namespace platform::desktop
