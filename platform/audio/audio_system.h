#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/audio/capture_stream.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/audio/playback.h"

namespace platform::audio {

// A registration for device events. Destroying it guarantees that the handler does not start
// afterwards and waits for a running call to finish (unless destroyed from inside the handler).
class DeviceSubscription {
 public:
  virtual ~DeviceSubscription() = default;
};

// The sound server: its devices, record streams and playback. Queries read the server afresh at
// every call (nothing cached), may be called from any thread except the layer's own callback
// threads, and never throw: a server that does not answer counts as no device.
class AudioSystem {
 public:
  virtual ~AudioSystem() = default;

  // Input devices (sources) first, then output devices (sinks), each in the server's order.
  virtual std::vector<DeviceInfo> devices() = 0;
  virtual std::optional<DeviceInfo> device(DeviceId id) = 0;
  virtual std::optional<DeviceId> defaultDevice(DeviceScope scope) = 0;

  // The devices with channels in `scope`.
  std::vector<DeviceInfo> devices(DeviceScope scope);
  // The first device whose uid is `uid` exactly and that has channels in `scope`.
  std::optional<DeviceId> deviceID(const std::string& uid, DeviceScope scope);
  std::optional<DeviceInfo> defaultDeviceInfo(DeviceScope scope);

  // Whether the server answers: false when it could not be reached or its connection was lost.
  // Without it there are no devices at all, which callers tell the user apart from a server that
  // lists no microphone.
  virtual bool serverReachable() = 0;

  // `onEvent` runs on the layer's event thread, one event at a time, in the server's order.
  virtual std::unique_ptr<DeviceSubscription> subscribe(
      std::function<void(const DeviceEvent&)> onEvent) = 0;

  // A stopped record stream from `config.device`. Throws AudioError: noSuchDevice when there is
  // no such input device, noInputFormat when it reports rate 0 or no channels, streamFailed when
  // the server refuses the stream.
  virtual std::unique_ptr<CaptureStream> openCapture(const CaptureConfig& config,
                                                     CaptureCallbacks callbacks) = 0;

  // Plays `sound` from its start. `onEnd` runs once, on the layer's event thread, unless the
  // handle is destroyed first. Throws AudioError (streamFailed) when the server refuses.
  virtual std::unique_ptr<Playback> play(std::shared_ptr<const PcmBuffer> sound,
                                         const PlaybackOptions& options,
                                         std::function<void(PlaybackEnd)> onEnd) = 0;
};

}  // namespace platform::audio
