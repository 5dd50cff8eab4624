#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/audio/input_capture_error.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"

namespace platform::audio {
class AudioSystem;
class CaptureStream;
}  // namespace platform::audio

namespace sayl {

// One capture of one input device, in 32-bit float at the device's rate with at most two
// channels. Chunks of `chunkFrames` frames (shorter only when stopped, drained or disposed)
// reach `deliver` one at a time, in capture order, on the sound system's delivery thread;
// `onDeviceChange` runs after the device went away or changed its rate or layout. The unit
// never starts or stops by itself: its owner does, from its own thread, never from inside
// `deliver`.
class InputCaptureUnit {
 public:
  using Deliver = std::function<void(const std::shared_ptr<platform::audio::PcmBuffer>&)>;

  // A configured unit, not started. Throws InputCaptureError.
  static std::unique_ptr<InputCaptureUnit> configure(platform::audio::AudioSystem& system,
                                                     platform::audio::DeviceId device,
                                                     std::uint32_t chunkFrames,
                                                     std::function<void()> onDeviceChange,
                                                     Deliver deliver);
  ~InputCaptureUnit();
  InputCaptureUnit(const InputCaptureUnit&) = delete;
  InputCaptureUnit& operator=(const InputCaptureUnit&) = delete;

  platform::audio::DeviceId deviceID() const { return device_; }
  // The client format: every delivered chunk has this format object.
  const platform::audio::FormatRef& format() const { return format_; }

  // 0 when the unit runs, otherwise a failure status (see InputCaptureError::unavailable).
  std::int32_t start();
  bool isRunning() const;
  // Stops, then returns once the last partial chunk has been delivered. Can start again.
  void stopAndDrain();
  // Delivers the partial chunk without stopping.
  void drain();
  // False once the device is gone or its rate or channel count changed since configuration.
  bool isStillUsable() const;
  // Ends the unit for good: its last partial chunk is delivered, and no callback runs once
  // this returns. Safe to call more than once.
  void dispose();

 private:
  InputCaptureUnit(platform::audio::DeviceId device,
                   std::unique_ptr<platform::audio::CaptureStream> stream);

  platform::audio::DeviceId device_;
  platform::audio::FormatRef format_;
  std::unique_ptr<platform::audio::CaptureStream> stream_;
};

}  // namespace sayl
