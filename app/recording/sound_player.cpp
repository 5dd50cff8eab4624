#include "app/recording/sound_player.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>
#include <utility>

#include "platform/async/serial_executor.h"
#include "platform/audio/audio_error.h"
#include "platform/audio/audio_file.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/files/installation.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::audio::PcmBuffer;

const platform::log::Logger& logger() {
  static const platform::log::Logger instance(std::string(platform::log::kAppSubsystem),
                                              "SoundPlayer");
  return instance;
}

// Where the end of a sound is: the last sample that reaches this share of its peak.
constexpr float kAudibleShareOfPeak = 0.01f;

// Silence needs no fidelity: a low rate keeps the held samples small.
constexpr double kSilenceRate = 8000;

std::shared_ptr<const PcmBuffer> idleSilence() {
  static const std::shared_ptr<const PcmBuffer> silence = [] {
    const auto frames = static_cast<std::uint32_t>(SoundPlayer::idleStopSeconds * kSilenceRate);
    auto buffer = PcmBuffer::make(platform::audio::makeFormat(kSilenceRate, 1), frames);
    std::fill_n(buffer->channelData(0), frames, 0.0f);
    buffer->setFrameLength(frames);
    return buffer;
  }();
  return silence;
}

std::string soundName(SoundTheme theme, DictationSound sound) {
  return std::string(rawValue(theme)) + "-" + std::string(rawValue(sound));
}

}  // namespace

// Everything here is touched on the player's executor only.
class SoundPlayer::State {
 public:
  State(platform::audio::AudioSystem& audio, fs::path folder)
      : audio_(audio), folder_(std::move(folder)) {}

  // The sound, loading it on first use; null when it cannot be loaded (tried again next time).
  std::shared_ptr<const PcmBuffer> sound(SoundTheme theme, DictationSound which) {
    const std::string name = soundName(theme, which);
    if (const auto found = buffers_.find(name); found != buffers_.end()) return found->second;
    const fs::path file = folder_ / std::string(rawValue(theme)) / (name + ".wav");
    std::error_code missing;
    if (!fs::is_regular_file(file, missing)) {
      logger().error("Missing sound resource %{public}s.wav", name);
      return nullptr;
    }
    std::shared_ptr<PcmBuffer> buffer;
    try {
      buffer = platform::audio::AudioFileReader::readAll(file);
    } catch (const platform::audio::AudioError& error) {
      logger().error("Failed to load sound %{public}s: %{public}s", name, error.what());
      return nullptr;
    }
    durations_[name] = measureAudibleDuration(*buffer);
    buffers_[name] = buffer;
    return buffer;
  }

  double audibleDuration(SoundTheme theme, DictationSound which) {
    sound(theme, which);
    const auto found = durations_.find(soundName(theme, which));
    return found == durations_.end() ? 0 : found->second;
  }

  void warmUp(SoundTheme theme, const std::optional<std::string>& device) {
    if (sound(theme, DictationSound::start)) keepOutputRunning(device);
  }

  void play(DictationSound which, SoundTheme theme, const std::optional<std::string>& device,
            double volume) {
    const std::string name = soundName(theme, which);
    const auto buffer = sound(theme, which);
    if (!buffer) {
      logger().error("Sound %{public}s not loaded", name);
      return;
    }
    const double gain = which == DictationSound::start ? startGain : 1.0;
    platform::audio::PlaybackOptions options;
    // The server falls back to the default output when the device is gone.
    options.deviceUid = device;
    options.volume = static_cast<float>(std::clamp(volume, 0.0, 1.0) * gain);

    // A repeated sound restarts: ending the handle stops what it still plays.
    playbacks_.erase(name);
    // A server that refuses once may have been reconnecting; one more try, then silence.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        playbacks_[name] = audio_.play(buffer, options, [name](platform::audio::PlaybackEnd end) {
          if (end == platform::audio::PlaybackEnd::failed)
            logger().error("Sound %{public}s could not play", name);
        });
        keepOutputRunning(device);
        return;
      } catch (const platform::audio::AudioError&) {
      }
    }
    logger().error("Sound %{public}s skipped: engine could not start", name);
  }

  // The sound server suspends an output that nothing plays to, and waking it (a Bluetooth
  // headset above all) can take longer than a feedback sound lasts. A silent stream keeps the
  // output running for the idle time after each sound or warm-up; a new one replaces the last, so
  // the countdown starts again, and once it ends the server may let the output sleep.
  void keepOutputRunning(const std::optional<std::string>& device) {
    platform::audio::PlaybackOptions options;
    options.deviceUid = device;
    // Silent at any gain; at none it cannot raise an output whose volume follows its loudest
    // stream.
    options.volume = 0;
    try {
      running_ = audio_.play(idleSilence(), options, [](platform::audio::PlaybackEnd) {});
    } catch (const platform::audio::AudioError& error) {
      logger().error("Failed to start the sound engine: %{public}s", error.what());
    }
  }

 private:
  platform::audio::AudioSystem& audio_;
  const fs::path folder_;
  std::map<std::string, std::shared_ptr<const PcmBuffer>> buffers_;
  std::map<std::string, double> durations_;
  std::map<std::string, std::unique_ptr<platform::audio::Playback>> playbacks_;
  std::unique_ptr<platform::audio::Playback> running_;  // the silence that keeps the output up
};

SoundPlayer::SoundPlayer(platform::audio::AudioSystem& audio, fs::path soundsFolder)
    : state_(std::make_unique<State>(audio, std::move(soundsFolder))),
      executor_(std::make_unique<platform::async::SerialExecutor>("app.sayl.Sayl.sounds")) {}

SoundPlayer::~SoundPlayer() = default;

// Each job is a named local: g++ 12 mishandles a lambda made inside a co_await expression.
QCoro::Task<void> SoundPlayer::preloadTheme(SoundTheme theme) {
  auto job = [this, theme] {
    for (const auto sound : allDictationSounds) state_->sound(theme, sound);
  };
  co_await lifetime_.await(executor_->run(std::move(job)));
}

QCoro::Task<void> SoundPlayer::warmUp(SoundTheme theme,
                                      std::optional<std::string> outputDeviceUID) {
  auto job = [this, theme, device = std::move(outputDeviceUID)] { state_->warmUp(theme, device); };
  co_await lifetime_.await(executor_->run(std::move(job)));
}

QCoro::Task<void> SoundPlayer::play(DictationSound sound, SoundTheme theme,
                                    std::optional<std::string> outputDeviceUID, double volume) {
  auto job = [this, sound, theme, device = std::move(outputDeviceUID), volume] {
    state_->play(sound, theme, device, volume);
  };
  co_await lifetime_.await(executor_->run(std::move(job)));
}

QCoro::Task<double> SoundPlayer::audibleDuration(DictationSound sound, SoundTheme theme) {
  auto job = [this, sound, theme] { return state_->audibleDuration(theme, sound); };
  const double seconds = co_await lifetime_.await(executor_->run(std::move(job)));
  co_return seconds;
}

double SoundPlayer::measureAudibleDuration(const PcmBuffer& buffer) {
  const double rate = buffer.sampleRate();
  const auto samples = buffer.samples(0);
  if (samples.empty()) return 0;
  float peak = 0;
  for (const float sample : samples) peak = std::max(peak, std::fabs(sample));
  if (!(peak > 0)) return 0;
  const float threshold = kAudibleShareOfPeak * peak;
  std::size_t last = samples.size();
  while (last > 0 && std::fabs(samples[last - 1]) < threshold) --last;
  return static_cast<double>(last) / rate;
}

fs::path SoundPlayer::applicationSoundsFolder() {
  return platform::files::runningInstallation().dataFolder / "sounds";
}

}  // namespace sayl
