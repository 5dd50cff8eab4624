// The recorder's capture recovery: the watchdog of a recording, restarting an interrupted
// capture, giving up on a lost one, and the checks for a usable input.
#include <algorithm>
#include <atomic>
#include <exception>

#include "app/audio/audio_device.h"
#include "app/audio/input_capture_unit.h"
#include "app/audio/recorder_actor.h"
#include "app/audio/recorder_log.h"
#include "app/audio/tap_writer.h"
#include "platform/async/sleep.h"
#include "platform/error/error.h"
#include "platform/log/logger.h"
#include "platform/text/number_text.h"

namespace sayl {

using platform::async::DetachedTask;
using platform::clock::seconds;

namespace {

constexpr int probePolls = 10;
constexpr double probePollSeconds = 0.05;
constexpr double firstInputPollSeconds = 0.25;
constexpr double longestInputPollSeconds = 1.0;

std::string noAudioReason() {
  return "no audio for >" + platform::text::fixedPointText(RecorderActor::noAudioSeconds, 1) + "s";
}

}  // namespace

std::string RecorderActor::interruptionLine(double capturedSeconds, const std::string& reason) {
  return platform::text::fixedPointText(capturedSeconds, 1) + " s: " + reason;
}

void RecorderActor::startCaptureWatchdog() {
  if (captureWatchdogTask_) captureWatchdogTask_->cancel();
  captureWatchdogTask_ =
      DetachedTask<void>::start([weak = weak_from_this(), &clock = environment_.clock](
                                    std::stop_token stop) -> QCoro::Task<void> {
        while (!stop.stop_requested()) {
          try {
            co_await platform::async::sleepFor(clock, seconds(watchdogTickSeconds), stop);
          } catch (const platform::CancellationError&) {
          }
          if (stop.stop_requested()) co_return;
          auto self = weak.lock();
          if (!self || self->shutDown_) co_return;
          self->checkCaptureDelivery();
        }
      });
}

void RecorderActor::checkCaptureDelivery() {
  const auto writer = writerBox_.writer();
  if (!writer) return;
  platform::clock::Instant lastBufferAt;
  {
    std::lock_guard guard(writer->lock());
    // A writer that failed (a full disk) keeps nothing more whatever the microphone does, so its
    // silence is no lost capture and a restart would only hide what went wrong.
    if (writer->hasFailed()) return;
    lastBufferAt = writer->lastBufferAt();
  }
  if (environment_.clock.now() - lastBufferAt > seconds(noAudioSeconds))
    restartInterruptedCapture(noAudioReason());
}

void RecorderActor::restartInterruptedCapture(const std::string& reason) {
  const auto writer = writerBox_.writer();
  if (!writer) return;
  ++captureRecoveryAttempts_;
  double captured = 0;
  {
    std::lock_guard guard(writer->lock());
    captured = writer->capturedDuration();
  }
  const std::string line = interruptionLine(captured, reason);
  captureInterruptions_.push_back(line);
  if (captureRecoveryAttempts_ > restartsPerRecording) {
    endLostCapture();
    return;
  }

  recorderLog().error(
      "Capture interrupted mid-recording at %{public}s; restarting on the current input", line);
  try {
    startCapture(true, writer);
  } catch (const std::exception& error) {
    recorderLog().error("Could not restart capture: %{public}s", error.what());
    endLostCapture();
    return;
  }
  {
    std::lock_guard guard(writer->lock());
    writer->setLastBufferAt(environment_.clock.now());
  }
  pendingForceReconcile_ = false;
}

void RecorderActor::endLostCapture() {
  if (captureWatchdogTask_) {
    captureWatchdogTask_->cancel();
    captureWatchdogTask_.reset();
  }
  bool neverDelivered = true;
  if (const auto writer = writerBox_.writer()) {
    std::lock_guard guard(writer->lock());
    neverDelivered = writer->capturedDuration() == 0;
  }
  recorderLog().error(
      "Capture lost mid-recording (neverDelivered=%{bool}d); ending the recording with the audio "
      "captured so far",
      neverDelivered);
  if (captureLostHandler_) captureLostHandler_(neverDelivered);
}

QCoro::Task<bool> RecorderActor::waitForUsableInput(platform::clock::Duration timeout) {
  if (!hasRecordPermission()) co_return true;
  auto& clock = environment_.clock;
  const auto deadline = clock.now() + timeout;
  auto interval = seconds(firstInputPollSeconds);
  for (;;) {
    if (const auto input = resolveInput()) {
      if (AudioDevice::isBluetooth(environment_.audio, *input)) co_return true;
      const bool delivers = co_await probeInputDelivery(*input);
      if (delivers) co_return true;
    }
    if (!(clock.now() + interval < deadline)) co_return false;
    const bool waited =
        co_await platform::async::sleepUnlessStopped(clock, interval, lifetime_.token());
    if (!waited) throw platform::CancellationError();
    interval = std::min(interval * 2, seconds(longestInputPollSeconds));
  }
}

QCoro::Task<bool> RecorderActor::probeInputDelivery(platform::audio::DeviceId device) {
  // Set on the probe's delivery thread.
  auto delivered = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<InputCaptureUnit> probe;
  try {
    probe = InputCaptureUnit::configure(
        environment_.audio, device, probeChunkFrames, [] {},
        [delivered](const std::shared_ptr<platform::audio::PcmBuffer>&) { *delivered = true; });
  } catch (const InputCaptureError&) {
    co_return false;
  }
  if (probe->start() != 0) {
    probe->dispose();
    co_return false;
  }
  auto& clock = environment_.clock;
  for (int poll = 0; poll < probePolls; ++poll) {
    const bool waited = co_await platform::async::sleepUnlessStopped(
        clock, seconds(probePollSeconds), lifetime_.token());
    if (!waited) {
      probe->dispose();
      throw platform::CancellationError();
    }
    if (*delivered) break;
  }
  probe->dispose();
  co_return delivered->load();
}

}  // namespace sayl
