#include "app/shell/sound_server.h"

#include <string>

#include "app/shell/app_dependencies.h"
#include "platform/audio/audio_error.h"
#include "platform/audio/audio_system.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

using platform::audio::AudioError;
using platform::audio::AudioErrorKind;

class UnreachableSoundServer final : public platform::audio::AudioSystem {
 public:
  std::vector<platform::audio::DeviceInfo> devices() override { return {}; }
  std::optional<platform::audio::DeviceInfo> device(platform::audio::DeviceId) override {
    return std::nullopt;
  }
  std::optional<platform::audio::DeviceId> defaultDevice(platform::audio::DeviceScope) override {
    return std::nullopt;
  }
  bool serverReachable() override { return false; }
  std::unique_ptr<platform::audio::DeviceSubscription> subscribe(
      std::function<void(const platform::audio::DeviceEvent&)>) override {
    return std::make_unique<platform::audio::DeviceSubscription>();
  }
  std::unique_ptr<platform::audio::CaptureStream> openCapture(
      const platform::audio::CaptureConfig&, platform::audio::CaptureCallbacks) override {
    throw AudioError(AudioErrorKind::noSuchDevice, "No sound server: no input device");
  }
  std::unique_ptr<platform::audio::Playback> play(
      std::shared_ptr<const platform::audio::PcmBuffer>, const platform::audio::PlaybackOptions&,
      std::function<void(platform::audio::PlaybackEnd)>) override {
    throw AudioError(AudioErrorKind::streamFailed, "No sound server: nothing plays");
  }
};

}  // namespace

std::unique_ptr<platform::audio::AudioSystem> connectSoundServer(
    const platform::audio::PulseAudioOptions& options) {
  try {
    return platform::audio::makePulseAudioSystem(options);
  } catch (const AudioError& error) {
    AppDependencies::log().error("No sound server; recording and sounds are off: %{public}s",
                                 std::string(error.what()));
    return std::make_unique<UnreachableSoundServer>();
  }
}

}  // namespace sayl
