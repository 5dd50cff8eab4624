#include "app/audio/input_capture_unit.h"

#include "platform/audio/audio_error.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/capture_stream.h"

namespace sayl {
namespace {

using platform::audio::AudioError;
using platform::audio::AudioErrorKind;

// The sound server reports no numeric status of its own.
constexpr std::int32_t failureStatus = -1;

InputCaptureError captureErrorFor(const AudioError& error) {
  switch (error.kind()) {
    case AudioErrorKind::noInputFormat:
      return InputCaptureError::noInputFormat();
    case AudioErrorKind::noSuchDevice:
      return InputCaptureError::unavailable("set device", failureStatus);
    case AudioErrorKind::streamFailed:
      return InputCaptureError::unavailable("initialize", failureStatus);
    default:
      return InputCaptureError::unavailable("create", failureStatus);
  }
}

}  // namespace

std::unique_ptr<InputCaptureUnit> InputCaptureUnit::configure(platform::audio::AudioSystem& system,
                                                              platform::audio::DeviceId device,
                                                              std::uint32_t chunkFrames,
                                                              std::function<void()> onDeviceChange,
                                                              Deliver deliver) {
  platform::audio::CaptureCallbacks callbacks{
      .onChunk = [deliver = std::move(deliver)](
                     std::shared_ptr<platform::audio::PcmBuffer> chunk) { deliver(chunk); },
      .onDeviceChange = std::move(onDeviceChange),
  };
  try {
    auto stream = system.openCapture(
        platform::audio::CaptureConfig{.device = device, .chunkFrames = chunkFrames},
        std::move(callbacks));
    if (!stream) throw InputCaptureError::unavailable("create", failureStatus);
    if (!stream->format() || !stream->format()->isValid()) throw InputCaptureError::noInputFormat();
    return std::unique_ptr<InputCaptureUnit>(new InputCaptureUnit(device, std::move(stream)));
  } catch (const AudioError& error) {
    throw captureErrorFor(error);
  }
}

InputCaptureUnit::InputCaptureUnit(platform::audio::DeviceId device,
                                   std::unique_ptr<platform::audio::CaptureStream> stream)
    : device_(device), format_(stream->format()), stream_(std::move(stream)) {}

InputCaptureUnit::~InputCaptureUnit() { dispose(); }

std::int32_t InputCaptureUnit::start() {
  if (!stream_) return failureStatus;
  try {
    stream_->start();
    return 0;
  } catch (const AudioError&) {
    return failureStatus;
  }
}

bool InputCaptureUnit::isRunning() const { return stream_ && stream_->isRunning(); }

void InputCaptureUnit::stopAndDrain() {
  if (stream_) stream_->stop();
}

void InputCaptureUnit::drain() {
  if (stream_) stream_->drain();
}

bool InputCaptureUnit::isStillUsable() const { return stream_ && stream_->isStillUsable(); }

void InputCaptureUnit::dispose() { stream_.reset(); }

}  // namespace sayl
