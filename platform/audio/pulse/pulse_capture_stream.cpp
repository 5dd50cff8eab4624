#include "platform/audio/pulse/pulse_capture_stream.h"

#include <algorithm>

#include "platform/audio/audio_error.h"

namespace platform::audio {

std::unique_ptr<CaptureStream> PulseCaptureStream::open(std::shared_ptr<PulseConnection> connection,
                                                        const CaptureConfig& config,
                                                        CaptureCallbacks callbacks) {
  const std::optional<DeviceInfo> device =
      isSinkId(config.device) ? std::nullopt : connection->queryDevice(config.device);
  if (!device || device->inputChannels == 0) {
    throw AudioError(AudioErrorKind::noSuchDevice,
                     "No input device " + std::to_string(config.device));
  }
  if (!(device->nominalSampleRate > 0) || config.chunkFrames == 0) {
    throw AudioError(AudioErrorKind::noInputFormat,
                     "The input device " + device->name + " has no usable format");
  }
  std::unique_ptr<PulseCaptureStream> stream(
      new PulseCaptureStream(std::move(connection), config, *device, std::move(callbacks)));
  MainloopLock lock(stream->connection_->mainloop());
  stream->connectLocked(device->uid);
  return stream;
}

PulseCaptureStream::PulseCaptureStream(std::shared_ptr<PulseConnection> connection,
                                       const CaptureConfig& config, const DeviceInfo& device,
                                       CaptureCallbacks callbacks)
    : connection_(std::move(connection)),
      config_(config),
      device_(device.id),
      format_(makeFormat(device.nominalSampleRate,
                         std::min(device.inputChannels, std::max(config.maxChannels, 1u)))),
      hardware_{device.nominalSampleRate, device.inputChannels},
      onChunk_(std::move(callbacks.onChunk)),
      onDeviceChange_(
          std::make_shared<std::function<void()>>(std::move(callbacks.onDeviceChange))) {}

void PulseCaptureStream::connectLocked(const std::string& sourceName) {
  pa_context* context = connection_->context();
  const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE,
                                    static_cast<std::uint32_t>(format_->sampleRate),
                                    static_cast<std::uint8_t>(format_->channelCount)};
  pa_channel_map map;
  pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT);
  stream_ = pa_stream_new(context, "Recording", &sampleFormat, &map);
  if (!stream_) {
    throw AudioError(AudioErrorKind::streamFailed,
                     std::string("The sound server refused a record stream: ") +
                         pa_strerror(pa_context_errno(context)));
  }
  pa_stream_set_state_callback(stream_, &PulseCaptureStream::stateChanged, this);
  pa_stream_set_read_callback(stream_, &PulseCaptureStream::readable, this);
  pa_buffer_attr attributes;
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.tlength = static_cast<std::uint32_t>(-1);
  attributes.prebuf = static_cast<std::uint32_t>(-1);
  attributes.minreq = static_cast<std::uint32_t>(-1);
  attributes.fragsize =
      config_.chunkFrames * static_cast<std::uint32_t>(pa_frame_size(&sampleFormat));
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE |
                                                    PA_STREAM_ADJUST_LATENCY);
  bool ready = false;
  if (pa_stream_connect_record(stream_, sourceName.c_str(), &attributes, flags) == 0) {
    ready = connection_->waitLocked([this] {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      return state == PA_STREAM_READY || state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
    });
    ready = ready && pa_stream_get_state(stream_) == PA_STREAM_READY;
  }
  if (!ready) {
    const std::string reason = pa_strerror(pa_context_errno(context));
    disconnectLocked();
    throw AudioError(
        AudioErrorKind::streamFailed,
        "The sound server did not open a record stream on " + sourceName + ": " + reason);
  }
  connection_->addWatcher(this);
  connected_ = true;
}

PulseCaptureStream::~PulseCaptureStream() {
  {
    MainloopLock lock(connection_->mainloop());
    connection_->removeWatcher(this);
    if (stream_) {
      readAvailableLocked();
      flushPendingLocked();
      disconnectLocked();
    }
  }
  // Every queued chunk, the last partial one too, reaches the consumer before the stream goes.
  delivery_.reset();
  changeGate_->close();
}

void PulseCaptureStream::disconnectLocked() {
  if (!stream_) return;
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

void PulseCaptureStream::start() {
  MainloopLock lock(connection_->mainloop());
  if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY ||
      !connection_->waitOperationLocked(pa_stream_cork(stream_, 0, nullptr, nullptr))) {
    throw AudioError(AudioErrorKind::streamFailed, "The capture stream did not start");
  }
  running_ = true;
}

bool PulseCaptureStream::isRunning() const {
  MainloopLock lock(connection_->mainloop());
  return running_ && stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
}

void PulseCaptureStream::stop() {
  {
    MainloopLock lock(connection_->mainloop());
    if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) {
      // Audio that arrived before the server confirmed the cork is read below, so the last chunk
      // holds everything captured up to the stop.
      connection_->waitOperationLocked(pa_stream_cork(stream_, 1, nullptr, nullptr));
    }
    running_ = false;
    readAvailableLocked();
    flushPendingLocked();
  }
  // Waited for without the main loop's lock, which the consumer's time would otherwise hold.
  delivery_->finishPosted();
}

void PulseCaptureStream::drain() {
  {
    MainloopLock lock(connection_->mainloop());
    readAvailableLocked();
    flushPendingLocked();
  }
  delivery_->finishPosted();
}

bool PulseCaptureStream::isStillUsable() const {
  if (lost_) return false;
  {
    MainloopLock lock(connection_->mainloop());
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
  }
  const std::optional<DeviceInfo> now = connection_->queryDevice(device_);
  return now && now->nominalSampleRate == hardware_.sampleRate &&
         now->inputChannels == hardware_.channelCount;
}

void PulseCaptureStream::readAvailableLocked() {
  if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
  const std::size_t frameBytes = sizeof(float) * format_->channelCount;
  while (pa_stream_readable_size(stream_) > 0) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) break;
    if (data) {
      // Record fragments hold whole frames.
      const auto* samples = static_cast<const float*>(data);
      auto frames = static_cast<std::uint32_t>(bytes / frameBytes);
      while (frames > 0) {
        if (!pending_) pending_ = PcmBuffer::make(format_, config_.chunkFrames);
        const std::uint32_t taken = pending_->appendInterleaved(samples, frames);
        samples += static_cast<std::size_t>(taken) * format_->channelCount;
        frames -= taken;
        if (pending_->frameLength() == pending_->frameCapacity()) flushPendingLocked();
      }
    }
    pa_stream_drop(stream_);  // a hole (no data) is dropped as well
  }
}

void PulseCaptureStream::flushPendingLocked() {
  std::shared_ptr<PcmBuffer> chunk = std::move(pending_);
  if (!chunk || chunk->frameLength() == 0 || !onChunk_) return;
  // The delivery thread ends (in the destructor) before onChunk_ does.
  delivery_->post([this, chunk = std::move(chunk)]() mutable { onChunk_(std::move(chunk)); });
}

void PulseCaptureStream::reportLost() {
  // A removed source also fails its streams: the owner hears of the loss once.
  if (!connected_ || lost_.exchange(true)) return;
  connection_->events().post([gate = changeGate_, callback = onDeviceChange_] {
    gate->run([&] {
      if (*callback) (*callback)();
    });
  });
}

void PulseCaptureStream::sourceChanged(const DeviceInfo& now) {
  if (now.nominalSampleRate != hardware_.sampleRate ||
      now.inputChannels != hardware_.channelCount) {
    reportLost();
  }
}

void PulseCaptureStream::readable(pa_stream*, std::size_t, void* self) {
  static_cast<PulseCaptureStream*>(self)->readAvailableLocked();
}

void PulseCaptureStream::stateChanged(pa_stream* stream, void* self) {
  auto* capture = static_cast<PulseCaptureStream*>(self);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) capture->reportLost();
  pa_threaded_mainloop_signal(capture->connection_->mainloop(), 0);
}

}  // namespace platform::audio
