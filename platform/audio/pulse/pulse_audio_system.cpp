#include "platform/audio/pulse/pulse_audio_system.h"

#include "platform/audio/audio_error.h"
#include "platform/audio/pulse/pulse_capture_stream.h"
#include "platform/audio/pulse/pulse_connection.h"
#include "platform/audio/pulse/pulse_playback.h"

namespace platform::audio {
namespace {

class PulseSubscription final : public DeviceSubscription {
 public:
  PulseSubscription(std::shared_ptr<std::function<void(const DeviceEvent&)>> handler,
                    std::shared_ptr<CallbackGate> gate)
      : handler_(std::move(handler)), gate_(std::move(gate)) {}
  ~PulseSubscription() override { gate_->close(); }

 private:
  std::shared_ptr<std::function<void(const DeviceEvent&)>> handler_;
  std::shared_ptr<CallbackGate> gate_;
};

class PulseAudioSystem final : public AudioSystem {
 public:
  explicit PulseAudioSystem(std::shared_ptr<PulseConnection> connection)
      : connection_(std::move(connection)) {}

  std::vector<DeviceInfo> devices() override { return connection_->listDevices(); }
  std::optional<DeviceInfo> device(DeviceId id) override { return connection_->queryDevice(id); }
  std::optional<DeviceId> defaultDevice(DeviceScope scope) override {
    return connection_->queryDefault(scope);
  }
  bool serverReachable() override { return connection_->isReady(); }

  std::unique_ptr<DeviceSubscription> subscribe(
      std::function<void(const DeviceEvent&)> onEvent) override {
    auto handler = std::make_shared<std::function<void(const DeviceEvent&)>>(std::move(onEvent));
    auto gate = std::make_shared<CallbackGate>();
    connection_->addSubscriber(handler, gate);
    return std::make_unique<PulseSubscription>(std::move(handler), std::move(gate));
  }

  std::unique_ptr<CaptureStream> openCapture(const CaptureConfig& config,
                                             CaptureCallbacks callbacks) override {
    return PulseCaptureStream::open(connection_, config, std::move(callbacks));
  }

  std::unique_ptr<Playback> play(std::shared_ptr<const PcmBuffer> sound,
                                 const PlaybackOptions& options,
                                 std::function<void(PlaybackEnd)> onEnd) override {
    if (!sound) throw AudioError(AudioErrorKind::streamFailed, "No sound to play");
    return PulsePlayback::start(connection_, *sound, options, std::move(onEnd));
  }

 private:
  std::shared_ptr<PulseConnection> connection_;
};

}  // namespace

std::unique_ptr<AudioSystem> makePulseAudioSystem(const PulseAudioOptions& options) {
  return std::make_unique<PulseAudioSystem>(PulseConnection::connect(options));
}

}  // namespace platform::audio
