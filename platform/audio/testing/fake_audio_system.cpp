#include "platform/audio/testing/fake_audio_system.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

#include "platform/audio/callback_gate.h"

namespace platform::audio::testing {
namespace {

struct FakeDevice {
  FakeAudioSystem::DeviceSetup setup;
  FakeAudioSystem::Signal signal;
  bool startFails = false;
};

DeviceInfo infoOf(DeviceId id, const FakeDevice& device) {
  return DeviceInfo{.id = id,
                    .uid = device.setup.uid,
                    .name = device.setup.name,
                    .inputChannels = device.setup.inputChannels,
                    .outputChannels = device.setup.outputChannels,
                    .nominalSampleRate = device.setup.sampleRate,
                    .isBluetooth = device.setup.bluetooth,
                    .isBuiltIn = device.setup.builtIn,
                    .isMonitor = false};
}

struct Subscriber {
  std::function<void(const DeviceEvent&)> onEvent;
  CallbackGate gate;
};

}  // namespace

// One capture's shared state; the stream handle and the system both reach it.
struct FakeCaptureCore {
  DeviceId device = 0;
  CaptureConfig config;
  FormatRef format;
  AudioFormat hardware;
  CaptureCallbacks callbacks;
  CallbackGate chunkGate;
  CallbackGate changeGate;
  // Guarded by State::lock.
  bool running = false;
  bool usable = true;
  std::uint64_t position = 0;
  std::shared_ptr<PcmBuffer> pending;
  std::unique_ptr<clock::Alarm> tick;
};

struct FakePlaybackCore {
  std::size_t record = 0;
  std::function<void(PlaybackEnd)> onEnd;
  CallbackGate gate;
  bool finished = false;  // guarded by State::lock
  std::unique_ptr<clock::Alarm> end;
};

class FakeAudioSystem::State : public std::enable_shared_from_this<FakeAudioSystem::State> {
 public:
  explicit State(clock::Clock* clock) : clock_(clock) {}

  std::mutex lock;
  clock::Clock* clock_;
  std::map<DeviceId, FakeDevice> devices;
  DeviceId nextId = 1;
  std::optional<DeviceId> defaultInput, defaultOutput;
  std::vector<std::weak_ptr<Subscriber>> subscribers;
  std::vector<std::weak_ptr<FakeCaptureCore>> captures;
  std::vector<PlayRecord> plays;
  std::vector<std::weak_ptr<FakePlaybackCore>> playbacks;
  std::optional<AudioError> nextOpenError;
  bool serverUnavailable = false;

  void emit(const DeviceEvent& event) {
    std::vector<std::shared_ptr<Subscriber>> targets;
    {
      std::lock_guard guard(lock);
      for (auto& weak : subscribers) {
        if (auto subscriber = weak.lock()) targets.push_back(std::move(subscriber));
      }
    }
    for (auto& subscriber : targets) subscriber->gate.run([&] { subscriber->onEvent(event); });
  }

  // Captures of the device, with the lock held.
  std::vector<std::shared_ptr<FakeCaptureCore>> capturesOf(DeviceId id) {
    std::vector<std::shared_ptr<FakeCaptureCore>> result;
    for (auto& weak : captures) {
      auto core = weak.lock();
      if (core && core->device == id) result.push_back(std::move(core));
    }
    return result;
  }

  void reportChange(const std::vector<std::shared_ptr<FakeCaptureCore>>& cores) {
    for (auto& core : cores) {
      core->changeGate.run([&] {
        if (core->callbacks.onDeviceChange) core->callbacks.onDeviceChange();
      });
    }
  }

  // Produces frames for a running capture, with the lock held; returns the chunks to deliver.
  std::vector<std::shared_ptr<PcmBuffer>> produce(FakeCaptureCore& core, std::uint32_t frames) {
    std::vector<std::shared_ptr<PcmBuffer>> chunks;
    auto found = devices.find(core.device);
    if (!core.running || !core.usable || found == devices.end()) return chunks;
    const Signal& signal = found->second.signal;
    const std::uint32_t channels = core.format->channelCount;
    while (frames > 0) {
      if (!core.pending) core.pending = PcmBuffer::make(core.format, core.config.chunkFrames);
      PcmBuffer& chunk = *core.pending;
      const std::uint32_t take = std::min(frames, chunk.frameCapacity() - chunk.frameLength());
      for (std::uint32_t c = 0; c < channels; ++c) {
        float* plane = chunk.channelData(c) + chunk.frameLength();
        for (std::uint32_t i = 0; i < take; ++i) {
          plane[i] = signal ? signal(core.position + i, c) : 0.0f;
        }
      }
      chunk.setFrameLength(chunk.frameLength() + take);
      core.position += take;
      frames -= take;
      if (chunk.frameLength() == chunk.frameCapacity()) chunks.push_back(std::move(core.pending));
    }
    return chunks;
  }

  static void hand(FakeCaptureCore& core, std::vector<std::shared_ptr<PcmBuffer>> chunks) {
    for (auto& chunk : chunks) {
      core.chunkGate.run([&] {
        if (core.callbacks.onChunk) core.callbacks.onChunk(std::move(chunk));
      });
    }
  }

  // Schedules the next clock-driven chunk of a running capture, with the lock held.
  void scheduleTick(const std::shared_ptr<FakeCaptureCore>& core) {
    if (!clock_) return;
    const clock::Duration period =
        clock::seconds(core->config.chunkFrames / core->format->sampleRate);
    std::weak_ptr<FakeCaptureCore> weakCore = core;
    std::weak_ptr<State> weakState = shared_from_this();
    core->tick = clock_->alarmAt(clock_->now() + period, [weakCore, weakState] {
      auto state = weakState.lock();
      auto capture = weakCore.lock();
      if (!state || !capture) return;
      std::vector<std::shared_ptr<PcmBuffer>> chunks;
      {
        std::lock_guard guard(state->lock);
        if (!capture->running || !capture->usable) return;
        chunks = state->produce(*capture, capture->config.chunkFrames);
        state->scheduleTick(capture);
      }
      hand(*capture, std::move(chunks));
    });
  }

  void finishPlayback(const std::shared_ptr<FakePlaybackCore>& core, PlaybackEnd end) {
    {
      std::lock_guard guard(lock);
      if (core->finished) return;
      core->finished = true;
      plays[core->record].end = end;
    }
    core->gate.run([&] {
      if (core->onEnd) core->onEnd(end);
    });
  }
};

namespace {

class FakeSubscription final : public DeviceSubscription {
 public:
  explicit FakeSubscription(std::shared_ptr<Subscriber> subscriber)
      : subscriber_(std::move(subscriber)) {}
  ~FakeSubscription() override { subscriber_->gate.close(); }

 private:
  std::shared_ptr<Subscriber> subscriber_;
};

class FakeCapture final : public CaptureStream {
 public:
  FakeCapture(std::shared_ptr<FakeAudioSystem::State> state, std::shared_ptr<FakeCaptureCore> core)
      : state_(std::move(state)), core_(std::move(core)) {}

  ~FakeCapture() override {
    stop();
    core_->chunkGate.close();
    core_->changeGate.close();
  }

  DeviceId device() const override { return core_->device; }
  const FormatRef& format() const override { return core_->format; }
  const AudioFormat& hardwareFormat() const override { return core_->hardware; }

  void start() override {
    std::lock_guard guard(state_->lock);
    auto found = state_->devices.find(core_->device);
    if (found == state_->devices.end() || !core_->usable || found->second.startFails) {
      throw AudioError(AudioErrorKind::streamFailed, "The capture stream did not start");
    }
    if (core_->running) return;
    core_->running = true;
    state_->scheduleTick(core_);
  }

  bool isRunning() const override {
    std::lock_guard guard(state_->lock);
    return core_->running;
  }

  void stop() override {
    std::unique_ptr<clock::Alarm> tick;
    {
      std::lock_guard guard(state_->lock);
      core_->running = false;
      tick = std::move(core_->tick);
    }
    tick.reset();  // cancels outside the lock: a firing tick takes it
    drain();
  }

  void drain() override {
    std::shared_ptr<PcmBuffer> pending;
    {
      std::lock_guard guard(state_->lock);
      pending = std::move(core_->pending);
    }
    if (pending && pending->frameLength() > 0) FakeAudioSystem::State::hand(*core_, {pending});
  }

  bool isStillUsable() const override {
    std::lock_guard guard(state_->lock);
    auto found = state_->devices.find(core_->device);
    if (!core_->usable || found == state_->devices.end()) return false;
    const FakeAudioSystem::DeviceSetup& setup = found->second.setup;
    return setup.sampleRate == core_->hardware.sampleRate &&
           setup.inputChannels == core_->hardware.channelCount;
  }

 private:
  std::shared_ptr<FakeAudioSystem::State> state_;
  std::shared_ptr<FakeCaptureCore> core_;
};

class FakePlayback final : public Playback {
 public:
  FakePlayback(std::shared_ptr<FakeAudioSystem::State> state,
               std::shared_ptr<FakePlaybackCore> core, std::string deviceUid)
      : state_(std::move(state)), core_(std::move(core)), deviceUid_(std::move(deviceUid)) {}

  ~FakePlayback() override {
    core_->gate.close();
    stop();
  }

  void stop() override {
    core_->end.reset();
    state_->finishPlayback(core_, PlaybackEnd::stopped);
  }

  std::string deviceUid() const override { return deviceUid_; }

 private:
  std::shared_ptr<FakeAudioSystem::State> state_;
  std::shared_ptr<FakePlaybackCore> core_;
  std::string deviceUid_;
};

}  // namespace

FakeAudioSystem::FakeAudioSystem(clock::Clock* clock) : state_(std::make_shared<State>(clock)) {}

FakeAudioSystem::~FakeAudioSystem() = default;

DeviceId FakeAudioSystem::addDevice(const DeviceSetup& setup) {
  DeviceId id;
  {
    std::lock_guard guard(state_->lock);
    id = state_->nextId++;
    state_->devices.emplace(id, FakeDevice{setup, {}, false});
  }
  state_->emit({DeviceEvent::Kind::added, id});
  return id;
}

void FakeAudioSystem::removeDevice(DeviceId id) {
  std::vector<std::shared_ptr<FakeCaptureCore>> affected;
  std::vector<std::unique_ptr<clock::Alarm>> ticks;
  bool wasDefaultInput = false, wasDefaultOutput = false;
  {
    std::lock_guard guard(state_->lock);
    if (state_->devices.erase(id) == 0) return;
    affected = state_->capturesOf(id);
    for (auto& core : affected) {
      core->usable = false;
      ticks.push_back(std::move(core->tick));
    }
    if (state_->defaultInput == id) {
      state_->defaultInput.reset();
      wasDefaultInput = true;
    }
    if (state_->defaultOutput == id) {
      state_->defaultOutput.reset();
      wasDefaultOutput = true;
    }
  }
  ticks.clear();
  state_->emit({DeviceEvent::Kind::removed, id});
  if (wasDefaultInput) state_->emit({DeviceEvent::Kind::defaultInputChanged, 0});
  if (wasDefaultOutput) state_->emit({DeviceEvent::Kind::defaultOutputChanged, 0});
  state_->reportChange(affected);
}

void FakeAudioSystem::setNominalSampleRate(DeviceId id, double sampleRate) {
  std::vector<std::shared_ptr<FakeCaptureCore>> affected;
  {
    std::lock_guard guard(state_->lock);
    auto found = state_->devices.find(id);
    if (found == state_->devices.end()) return;
    found->second.setup.sampleRate = sampleRate;
    affected = state_->capturesOf(id);
  }
  state_->emit({DeviceEvent::Kind::changed, id});
  state_->reportChange(affected);
}

void FakeAudioSystem::setInputChannels(DeviceId id, std::uint32_t channels) {
  std::vector<std::shared_ptr<FakeCaptureCore>> affected;
  {
    std::lock_guard guard(state_->lock);
    auto found = state_->devices.find(id);
    if (found == state_->devices.end()) return;
    found->second.setup.inputChannels = channels;
    affected = state_->capturesOf(id);
  }
  state_->emit({DeviceEvent::Kind::changed, id});
  state_->reportChange(affected);
}

void FakeAudioSystem::setDefaultDevice(DeviceScope scope, std::optional<DeviceId> id) {
  {
    std::lock_guard guard(state_->lock);
    auto& slot = scope == DeviceScope::input ? state_->defaultInput : state_->defaultOutput;
    if (slot == id) return;
    slot = id;
  }
  state_->emit({scope == DeviceScope::input ? DeviceEvent::Kind::defaultInputChanged
                                            : DeviceEvent::Kind::defaultOutputChanged,
                0});
}

void FakeAudioSystem::setSignal(DeviceId id, Signal signal) {
  std::lock_guard guard(state_->lock);
  if (auto found = state_->devices.find(id); found != state_->devices.end()) {
    found->second.signal = std::move(signal);
  }
}

FakeAudioSystem::Signal FakeAudioSystem::sine(double frequency, double sampleRate,
                                              float amplitude) {
  return [frequency, sampleRate, amplitude](std::uint64_t frame, std::uint32_t) {
    const double phase =
        2.0 * std::numbers::pi * frequency * static_cast<double>(frame) / sampleRate;
    return amplitude * static_cast<float>(std::sin(phase));
  };
}

void FakeAudioSystem::setServerUnavailable(bool unavailable) {
  std::lock_guard guard(state_->lock);
  state_->serverUnavailable = unavailable;
}

void FakeAudioSystem::failNextOpen(AudioError error) {
  std::lock_guard guard(state_->lock);
  state_->nextOpenError = std::move(error);
}

void FakeAudioSystem::setStartFails(DeviceId id, bool fails) {
  std::lock_guard guard(state_->lock);
  if (auto found = state_->devices.find(id); found != state_->devices.end()) {
    found->second.startFails = fails;
  }
}

void FakeAudioSystem::deliver(DeviceId id, std::uint32_t frames) {
  std::vector<std::pair<std::shared_ptr<FakeCaptureCore>, std::vector<std::shared_ptr<PcmBuffer>>>>
      work;
  {
    std::lock_guard guard(state_->lock);
    for (auto& core : state_->capturesOf(id)) {
      auto chunks = state_->produce(*core, frames);
      work.emplace_back(std::move(core), std::move(chunks));
    }
  }
  for (auto& [core, chunks] : work) State::hand(*core, std::move(chunks));
}

std::size_t FakeAudioSystem::openCaptureCount() const {
  std::lock_guard guard(state_->lock);
  return static_cast<std::size_t>(std::count_if(state_->captures.begin(), state_->captures.end(),
                                                [](auto& weak) { return !weak.expired(); }));
}

std::size_t FakeAudioSystem::runningCaptureCount() const {
  std::lock_guard guard(state_->lock);
  std::size_t count = 0;
  for (auto& weak : state_->captures) {
    if (auto core = weak.lock(); core && core->running) ++count;
  }
  return count;
}

std::vector<FakeAudioSystem::PlayRecord> FakeAudioSystem::plays() const {
  std::lock_guard guard(state_->lock);
  return state_->plays;
}

void FakeAudioSystem::completePlaybacks() {
  std::vector<std::shared_ptr<FakePlaybackCore>> active;
  {
    std::lock_guard guard(state_->lock);
    for (auto& weak : state_->playbacks) {
      if (auto core = weak.lock(); core && !core->finished) active.push_back(std::move(core));
    }
  }
  for (auto& core : active) {
    core->end.reset();
    state_->finishPlayback(core, PlaybackEnd::completed);
  }
}

std::vector<DeviceInfo> FakeAudioSystem::devices() {
  std::lock_guard guard(state_->lock);
  if (state_->serverUnavailable) {
    throw AudioError(AudioErrorKind::serverUnavailable, "Could not connect to the sound server");
  }
  std::vector<DeviceInfo> result;
  // Inputs first, then outputs, as the sound server lists sources before sinks.
  for (const auto& [id, device] : state_->devices) {
    if (device.setup.inputChannels > 0) result.push_back(infoOf(id, device));
  }
  for (const auto& [id, device] : state_->devices) {
    if (device.setup.inputChannels == 0) result.push_back(infoOf(id, device));
  }
  return result;
}

std::optional<DeviceInfo> FakeAudioSystem::device(DeviceId id) {
  std::lock_guard guard(state_->lock);
  if (state_->serverUnavailable) {
    throw AudioError(AudioErrorKind::serverUnavailable, "Could not connect to the sound server");
  }
  auto found = state_->devices.find(id);
  if (found == state_->devices.end()) return std::nullopt;
  return infoOf(id, found->second);
}

std::optional<DeviceId> FakeAudioSystem::defaultDevice(DeviceScope scope) {
  std::lock_guard guard(state_->lock);
  if (state_->serverUnavailable) {
    throw AudioError(AudioErrorKind::serverUnavailable, "Could not connect to the sound server");
  }
  return scope == DeviceScope::input ? state_->defaultInput : state_->defaultOutput;
}

bool FakeAudioSystem::serverReachable() {
  std::lock_guard guard(state_->lock);
  return !state_->serverUnavailable;
}

std::unique_ptr<DeviceSubscription> FakeAudioSystem::subscribe(
    std::function<void(const DeviceEvent&)> onEvent) {
  auto subscriber = std::make_shared<Subscriber>();
  subscriber->onEvent = std::move(onEvent);
  std::lock_guard guard(state_->lock);
  state_->subscribers.push_back(subscriber);
  return std::make_unique<FakeSubscription>(std::move(subscriber));
}

std::unique_ptr<CaptureStream> FakeAudioSystem::openCapture(const CaptureConfig& config,
                                                            CaptureCallbacks callbacks) {
  std::lock_guard guard(state_->lock);
  if (state_->nextOpenError) {
    AudioError error = std::move(*state_->nextOpenError);
    state_->nextOpenError.reset();
    throw error;
  }
  auto found = state_->devices.find(config.device);
  if (found == state_->devices.end() || found->second.setup.inputChannels == 0) {
    throw AudioError(AudioErrorKind::noSuchDevice,
                     "No input device " + std::to_string(config.device));
  }
  const DeviceSetup& setup = found->second.setup;
  const std::uint32_t channels = std::min(setup.inputChannels, std::max(config.maxChannels, 1u));
  FormatRef format = makeFormat(setup.sampleRate, channels);
  if (!format || config.chunkFrames == 0) {
    throw AudioError(AudioErrorKind::noInputFormat,
                     "The input device " + setup.name + " has no usable format");
  }
  auto core = std::make_shared<FakeCaptureCore>();
  core->device = config.device;
  core->config = config;
  core->format = std::move(format);
  core->hardware = AudioFormat{setup.sampleRate, setup.inputChannels};
  core->callbacks = std::move(callbacks);
  state_->captures.push_back(core);
  return std::make_unique<FakeCapture>(state_, std::move(core));
}

std::unique_ptr<Playback> FakeAudioSystem::play(std::shared_ptr<const PcmBuffer> sound,
                                                const PlaybackOptions& options,
                                                std::function<void(PlaybackEnd)> onEnd) {
  std::lock_guard guard(state_->lock);
  const FakeDevice* target = nullptr;
  if (options.deviceUid) {
    for (const auto& [id, device] : state_->devices) {
      if (device.setup.uid == *options.deviceUid && device.setup.outputChannels > 0) {
        target = &device;
        break;
      }
    }
  }
  if (!target && state_->defaultOutput) {
    if (auto found = state_->devices.find(*state_->defaultOutput); found != state_->devices.end()) {
      target = &found->second;
    }
  }
  if (!target || !sound) {
    throw AudioError(AudioErrorKind::streamFailed, "No output device to play on");
  }
  const float volume = std::isnan(options.volume) ? 0.0f : std::clamp(options.volume, 0.0f, 1.0f);
  auto core = std::make_shared<FakePlaybackCore>();
  core->record = state_->plays.size();
  core->onEnd = std::move(onEnd);
  state_->plays.push_back(PlayRecord{target->setup.uid, volume, sound->frameLength(),
                                     sound->sampleRate(), std::nullopt});
  state_->playbacks.push_back(core);
  if (state_->clock_) {
    std::weak_ptr<FakePlaybackCore> weakCore = core;
    std::weak_ptr<State> weakState = state_;
    core->end = state_->clock_->alarmAt(state_->clock_->now() + clock::seconds(sound->duration()),
                                        [weakCore, weakState] {
                                          auto state = weakState.lock();
                                          auto playback = weakCore.lock();
                                          if (state && playback)
                                            state->finishPlayback(playback, PlaybackEnd::completed);
                                        });
  }
  return std::make_unique<FakePlayback>(state_, std::move(core), target->setup.uid);
}

}  // namespace platform::audio::testing
