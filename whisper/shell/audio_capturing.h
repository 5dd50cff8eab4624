#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/audio/audio_device.h"

namespace larkspur {

// The microphone side of an audio processor: live capture as 16 kHz mono samples with an
// energy record per delivered buffer. The stores are read and changed from any thread while
// capture appends to them; a reader always sees whole buffers.
class AudioCapturing {
 public:
  using BufferCallback = std::function<void(const std::vector<float>&)>;

  virtual ~AudioCapturing() = default;

  // Every sample captured since the last start, oldest first.
  virtual std::vector<float> audioSamples() const = 0;
  // Drops the oldest samples until at most `keepingLast` remain (none for a negative count).
  virtual void purgeAudioSamples(std::int64_t keepingLast) = 0;
  // The relative energy of every delivered buffer, oldest first.
  virtual std::vector<float> relativeEnergy() const = 0;

  // Empties the stores and captures from the device (the default input when none), calling
  // `callback` with each buffer's samples once they are stored. Throws what opening or starting
  // the device throws.
  virtual void startRecordingLive(std::optional<platform::audio::DeviceId> inputDeviceID,
                                  BufferCallback callback) = 0;
  // Continues the paused capture of the same device, or captures from another one without
  // emptying the stores; a callback given replaces the old one.
  virtual void resumeRecordingLive(std::optional<platform::audio::DeviceId> inputDeviceID,
                                   BufferCallback callback) = 0;
  virtual void pauseRecording() = 0;
  // Ends capture; the stores stay as they are.
  virtual void stopRecording() = 0;
};

}  // namespace larkspur
