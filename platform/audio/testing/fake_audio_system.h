#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_error.h"
#include "platform/audio/audio_system.h"
#include "platform/clock/clock.h"

namespace platform::audio::testing {

// A sound server for unit tests. The test adds, removes and changes devices and chooses the
// defaults; every change is reported at once to subscribers, on the thread that made it. Running
// captures receive audio from the device's signal (silence unless set): when a clock is given,
// one chunk every chunkFrames / rate seconds of it (a VirtualClock delivers on the thread that
// advances it); at any time through deliver(). Playbacks are recorded and end on the clock after
// their duration, or when the test ends them.
class FakeAudioSystem final : public AudioSystem {
 public:
  struct DeviceSetup {
    std::string uid;
    std::string name;
    std::uint32_t inputChannels = 1;
    std::uint32_t outputChannels = 0;
    double sampleRate = 48000;
    bool bluetooth = false;
    bool builtIn = false;
  };

  // A sample of channel `channel` at frame `frame` counted from the device's first frame.
  using Signal = std::function<float(std::uint64_t frame, std::uint32_t channel)>;

  struct PlayRecord {
    std::string deviceUid;  // the output device it went to (after the fallback to the default)
    float volume = 0;       // after clamping
    std::uint32_t frames = 0;
    double sampleRate = 0;
    std::optional<PlaybackEnd> end;
  };

  explicit FakeAudioSystem(clock::Clock* clock = nullptr);
  ~FakeAudioSystem() override;

  DeviceId addDevice(const DeviceSetup& setup);
  // Running captures of the device report a device change and stop receiving audio.
  void removeDevice(DeviceId id);
  // Reported as a change of the device to its subscribers and its captures.
  void setNominalSampleRate(DeviceId id, double sampleRate);
  void setInputChannels(DeviceId id, std::uint32_t channels);
  void setDefaultDevice(DeviceScope scope, std::optional<DeviceId> id);
  void setSignal(DeviceId id, Signal signal);
  // A sine of `frequency` Hz and `amplitude` on every channel.
  static Signal sine(double frequency, double sampleRate, float amplitude);

  // The next openCapture throws this error.
  void failNextOpen(AudioError error);
  // While set, every device query throws AudioError (serverUnavailable), as with no sound server,
  // and the server counts as out of reach.
  void setServerUnavailable(bool unavailable);
  // start() of captures on the device throws AudioError (streamFailed) while set.
  void setStartFails(DeviceId id, bool fails);

  // Hands `frames` frames of each running capture of the device to it now, in chunks as the
  // capture's chunk size asks; a remainder waits in the capture's pending chunk.
  void deliver(DeviceId id, std::uint32_t frames);

  std::size_t openCaptureCount() const;
  std::size_t runningCaptureCount() const;
  std::vector<PlayRecord> plays() const;
  // Ends every playback still playing, as completed.
  void completePlaybacks();

  using AudioSystem::devices;
  std::vector<DeviceInfo> devices() override;
  std::optional<DeviceInfo> device(DeviceId id) override;
  std::optional<DeviceId> defaultDevice(DeviceScope scope) override;
  bool serverReachable() override;
  std::unique_ptr<DeviceSubscription> subscribe(
      std::function<void(const DeviceEvent&)> onEvent) override;
  std::unique_ptr<CaptureStream> openCapture(const CaptureConfig& config,
                                             CaptureCallbacks callbacks) override;
  std::unique_ptr<Playback> play(std::shared_ptr<const PcmBuffer> sound,
                                 const PlaybackOptions& options,
                                 std::function<void(PlaybackEnd)> onEnd) override;

  class State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform::audio::testing
