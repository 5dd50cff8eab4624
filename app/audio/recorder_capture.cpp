// The recorder's capture lifecycle: choosing the input, priming or arming it between recordings,
// and following the devices and the settings.
#include <exception>

#include "app/audio/audio_device.h"
#include "app/audio/capture_device.h"
#include "app/audio/defaults_observer.h"
#include "app/audio/input_capture_unit.h"
#include "app/audio/recorder_actor.h"
#include "app/audio/recorder_log.h"
#include "app/audio/tap_writer.h"
#include "platform/async/serial_executor.h"
#include "platform/async/sleep.h"
#include "platform/audio/audio_system.h"
#include "platform/error/error.h"
#include "platform/log/logger.h"
#include "platform/store/user_defaults.h"

namespace sayl {

using platform::async::DetachedTask;
using platform::audio::DeviceEvent;

namespace {

constexpr const char* keepWarmKey = "keepMicrophoneWarm";
constexpr const char* inputDeviceKey = "audioInputDeviceUID";
constexpr const char* avoidBluetoothKey = "avoidBluetoothMicrophone";
// The two system-wide facts the device subscription covers, as the hardware names them in logs:
// the default input ('dIn ') and the device list ('dev#').
constexpr std::uint32_t defaultInputProperty = 0x64496e20;
constexpr std::uint32_t devicesProperty = 0x64657623;

}  // namespace

RecorderActor::RecorderActor(AudioRecorder::Environment environment,
                             platform::async::SerialExecutor& executor)
    : environment_(std::move(environment)), executor_(executor), writerBox_(environment_.clock) {
  auto [stream, continuation] = AudioMeterStream::make(StreamBuffering::newest);
  meterStream_ = stream;
  meterContinuation_ = continuation;
}

RecorderActor::~RecorderActor() = default;

void RecorderActor::post(std::function<void(RecorderActor&)> job) {
  executor_.post([weak = weak_from_this(), job = std::move(job)] {
    if (auto self = weak.lock(); self && !self->shutDown_) job(*self);
  });
}

bool RecorderActor::isWarm() const { return environment_.defaults.boolForKey(keepWarmKey); }

std::optional<std::string> RecorderActor::chosenDeviceUID() const {
  return environment_.defaults.stringForKey(inputDeviceKey);
}

bool RecorderActor::hasRecordPermission() const {
  return !environment_.recordPermission || environment_.recordPermission();
}

std::optional<platform::audio::DeviceId> RecorderActor::resolveInput() {
  return resolveCaptureDevice(environment_.audio, environment_.defaults);
}

bool RecorderActor::captureIsRunning() const { return capture_ && capture_->isRunning(); }

std::optional<platform::audio::DeviceId> RecorderActor::captureDevice() const {
  if (!capture_) return std::nullopt;
  return capture_->deviceID();
}

void RecorderActor::primeCapture() {
  if (isRecording() || !hasRecordPermission()) return;
  installEnvironmentListeners();

  const auto input = resolveInput();
  if (input && AudioDevice::isBluetooth(environment_.audio, *input)) {
    if (!capture_) return;
    tearDownCapture(false);
    recorderLog().notice("Input is a Bluetooth microphone; closed until the next recording");
    return;
  }

  const bool warm = isWarm();
  if (warm) {
    if (startPrimedCapture()) return;
  } else if (capture_ && armedDeviceUID_ == chosenDeviceUID() && input &&
             capture_->deviceID() == *input) {
    if (capture_->isRunning()) {
      capture_->stopAndDrain();
      writerBox_.clearRing();
    }
    return;
  }

  try {
    startCapture(warm, nullptr);
    recorderLog().notice("Capture engine %{public}s", warm ? "armed" : "primed");
  } catch (const std::exception& error) {
    recorderLog().error("Failed to ready capture engine: %{public}s", error.what());
  }
}

bool RecorderActor::startPrimedCapture() {
  if (!capture_ || armedDeviceUID_ != chosenDeviceUID()) return false;
  const auto input = resolveInput();
  if (!input || capture_->deviceID() != *input || !capture_->isStillUsable()) return false;
  if (capture_->isRunning()) return true;
  const auto status = capture_->start();
  if (status == 0) return true;
  recorderLog().error("Primed capture failed to start; rebuilding: %{public}s",
                      InputCaptureError::unavailable("start", status).what());
  return false;
}

void RecorderActor::startCapture(bool start, std::shared_ptr<TapWriter> writerToRebind) {
  tearDownCapture(writerToRebind != nullptr);
  const auto chosenUID = chosenDeviceUID();

  const auto input = resolveInput();
  lastBindFoundNoInput_ = !input;
  if (!input) {
    recorderLog().error("No input device to capture from");
    throw AudioRecorderError::inputFormatUnavailable();
  }

  const auto generation = ++captureGeneration_;
  std::unique_ptr<InputCaptureUnit> unit;
  try {
    unit = InputCaptureUnit::configure(
        environment_.audio, *input, chunkFrames,
        [weak = weak_from_this(), &executor = executor_, generation] {
          if (weak.expired()) return;
          executor.post([weak, generation] {
            if (auto self = weak.lock(); self && !self->shutDown_)
              self->handleCaptureUnitStopped(generation);
          });
        },
        [box = &writerBox_](const std::shared_ptr<platform::audio::PcmBuffer>& chunk) {
          box->route(chunk);
        });
  } catch (const InputCaptureError& error) {
    recorderLog().error("Input unavailable (sleep/wake stall or device gone?): %{public}s",
                        error.what());
    throw AudioRecorderError::inputFormatUnavailable();
  }

  inputDescription_ = describeDevice(environment_.audio, *input);
  recorderLog().notice("Capture bound to %{public}s", inputDescription_);

  const auto& format = unit->format();
  if (writerToRebind) {
    std::lock_guard guard(writerToRebind->lock());
    writerToRebind->reconfigure(format);
  }
  writerBox_.configurePreRoll(static_cast<std::uint32_t>(format->sampleRate * preRollSeconds),
                              format, chunkFrames);

  if (start) {
    const auto status = unit->start();
    if (status != 0) {
      unit->dispose();
      recorderLog().error("Capture failed to start: %{public}s",
                          InputCaptureError::unavailable("start", status).what());
      throw AudioRecorderError::failedToStart();
    }
  }

  engineInputFormat_ = format;
  capture_ = std::move(unit);
  armedDeviceUID_ = chosenUID;
}

void RecorderActor::tearDownCapture(bool keepRecording) {
  if (isRecording() && !keepRecording) endRecording();
  if (rearmTask_) {
    rearmTask_->cancel();
    rearmTask_.reset();
  }
  if (capture_) {
    capture_->dispose();
    capture_.reset();
  }
  writerBox_.clearRing();
  engineInputFormat_.reset();
  armedDeviceUID_.reset();
}

void RecorderActor::releaseCaptureAfterRecording() {
  if (capture_ && AudioDevice::isBluetooth(environment_.audio, capture_->deviceID())) {
    tearDownCapture(false);
  } else if (!isWarm()) {
    if (capture_) capture_->stopAndDrain();
    writerBox_.clearRing();
  } else if (!capture_ || !capture_->isRunning()) {
    post([](RecorderActor& self) { self.primeCapture(); });
  }
  if (pendingForceReconcile_) post([](RecorderActor& self) { self.rearmCapture(); });
}

void RecorderActor::installEnvironmentListeners() {
  if (environmentListenersInstalled_) return;
  environmentListenersInstalled_ = true;

  auto changed = [weak = weak_from_this(), &executor = executor_] {
    if (weak.expired()) return;
    executor.post([weak] {
      if (auto self = weak.lock(); self && !self->shutDown_) self->handleEnvironmentChange(false);
    });
  };

  try {
    deviceSubscription_ = environment_.audio.subscribe([changed](const DeviceEvent& event) {
      // The default input and the device list; changes of the bound device itself reach the
      // recorder through its capture unit.
      if (event.kind == DeviceEvent::Kind::added || event.kind == DeviceEvent::Kind::removed ||
          event.kind == DeviceEvent::Kind::defaultInputChanged)
        changed();
    });
  } catch (const std::exception& error) {
    recorderLog().error("Failed to subscribe to audio devices: %{public}s", error.what());
  }
  if (!deviceSubscription_) {
    for (const std::uint32_t property : {defaultInputProperty, devicesProperty}) {
      recorderLog().error("Failed to install audio hardware listener %u (status %d)", property, -1);
    }
  }

  settingsObserver_ = std::make_unique<DefaultsObserver>(
      environment_.defaults,
      std::vector<std::string>{keepWarmKey, inputDeviceKey, avoidBluetoothKey}, changed);
}

void RecorderActor::handleEnvironmentChange(bool force) {
  pendingForceReconcile_ = pendingForceReconcile_ || force;
  if (isRecording()) {
    if (force) restartInterruptedCapture("input device changed");
    return;
  }
  recorderLog().notice("Audio environment changed (force=%{bool}d)", force);

  if (rearmTask_) rearmTask_->cancel();
  rearmTask_ = DetachedTask<void>::start([weak = weak_from_this(), &clock = environment_.clock](
                                             std::stop_token stop) -> QCoro::Task<void> {
    try {
      co_await platform::async::sleepFor(clock, platform::clock::seconds(rearmDebounceSeconds),
                                         stop);
    } catch (const platform::CancellationError&) {
    }
    if (stop.stop_requested()) co_return;
    if (auto self = weak.lock(); self && !self->shutDown_) self->rearmCapture();
  });
}

void RecorderActor::rearmCapture() {
  const bool forced = std::exchange(pendingForceReconcile_, false);
  if (isRecording()) return;
  const auto input = resolveInput();
  const bool unitFits = capture_ && input && capture_->deviceID() == *input;
  if (!forced && (unitFits || (!capture_ && !input))) {
    primeCapture();
    return;
  }
  tearDownCapture(false);
  primeCapture();
}

void RecorderActor::handleCaptureUnitStopped(std::uint64_t generation) {
  if (!capture_ || generation != captureGeneration_) return;
  const bool shouldRun = isRecording() || isWarm();
  if (!capture_->isStillUsable()) {
    handleEnvironmentChange(true);
    return;
  }
  if (shouldRun && !capture_->isRunning()) handleEnvironmentChange(true);
}

bool RecorderActor::hasInputDevice() {
  return !AudioDevice::deviceIDs(environment_.audio, platform::audio::DeviceScope::input).empty();
}

std::string RecorderActor::inputDiagnostics() {
  return deviceSummary(environment_.audio, environment_.defaults);
}

void RecorderActor::shutDown() {
  shutDown_ = true;
  lifetime_.end();
  deviceSubscription_.reset();
  settingsObserver_.reset();
  if (captureWatchdogTask_) captureWatchdogTask_->cancel();
  captureWatchdogTask_.reset();
  tearDownCapture(false);
}

}  // namespace sayl
