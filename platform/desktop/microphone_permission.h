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
};

}  // namespace platform::desktop
