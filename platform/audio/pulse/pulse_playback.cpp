#include "platform/audio/pulse/pulse_playback.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_error.h"

namespace platform::audio {

std::unique_ptr<Playback> PulsePlayback::start(std::shared_ptr<PulseConnection> connection,
                                               const PcmBuffer& sound,
                                               const PlaybackOptions& options,
                                               std::function<void(PlaybackEnd)> onEnd) {
  // A uid that names no output device plays on the default one.
  std::string sinkName;
  if (options.deviceUid) {
    for (const DeviceInfo& device : connection->listDevices()) {
      if (device.uid == *options.deviceUid && device.outputChannels > 0) {
        sinkName = device.uid;
        break;
      }
    }
  }
  const float volume = std::isnan(options.volume) ? 0.0f : std::clamp(options.volume, 0.0f, 1.0f);
  std::unique_ptr<PulsePlayback> playback(
      new PulsePlayback(std::move(connection), sound, std::move(onEnd)));
  MainloopLock lock(playback->connection_->mainloop());
  playback->connectLocked(sinkName.empty() ? nullptr : sinkName.c_str(), volume);
  return playback;
}

PulsePlayback::PulsePlayback(std::shared_ptr<PulseConnection> connection, const PcmBuffer& sound,
                             std::function<void(PlaybackEnd)> onEnd)
    : connection_(std::move(connection)),
      onEnd_(std::make_shared<std::function<void(PlaybackEnd)>>(std::move(onEnd))) {
  const std::uint32_t channels = sound.channelCount();
  spec_ = {PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(sound.sampleRate()),
           static_cast<std::uint8_t>(channels)};
  samples_.resize(static_cast<std::size_t>(sound.frameLength()) * channels);
  for (std::uint32_t c = 0; c < channels; ++c) {
    const float* plane = sound.channelData(c);
    for (std::uint32_t i = 0; i < sound.frameLength(); ++i) samples_[i * channels + c] = plane[i];
  }
}

void PulsePlayback::connectLocked(const char* sinkName, float volume) {
  pa_context* context = connection_->context();
  if (!pa_sample_spec_valid(&spec_)) {
    throw AudioError(AudioErrorKind::streamFailed, "The sound's format cannot be played");
  }
  pa_channel_map map;
  pa_channel_map_init_extend(&map, spec_.channels, PA_CHANNEL_MAP_DEFAULT);
  stream_ = pa_stream_new(context, "Sound", &spec_, &map);
  if (!stream_) {
    throw AudioError(AudioErrorKind::streamFailed,
                     std::string("The sound server refused a playback stream: ") +
                         pa_strerror(pa_context_errno(context)));
  }
  pa_stream_set_state_callback(stream_, &PulsePlayback::stateChanged, this);
  pa_stream_set_write_callback(stream_, &PulsePlayback::writable, this);
  pa_cvolume levels;
  pa_cvolume_set(&levels, spec_.channels, pa_sw_volume_from_linear(volume));
  // Feedback sounds must start at once and end when heard: a short buffer on the sink, instead of
  // the server's default two seconds, which would also delay the end by as much.
  pa_buffer_attr attributes;
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(40 * PA_USEC_PER_MSEC, &spec_));
  attributes.prebuf = static_cast<std::uint32_t>(-1);
  attributes.minreq = static_cast<std::uint32_t>(-1);
  attributes.fragsize = static_cast<std::uint32_t>(-1);
  if (pa_stream_connect_playback(stream_, sinkName, &attributes, PA_STREAM_ADJUST_LATENCY, &levels,
                                 nullptr) < 0) {
    const std::string reason = pa_strerror(pa_context_errno(context));
    detachLocked();
    throw AudioError(AudioErrorKind::streamFailed,
                     "The sound server refused a playback stream: " + reason);
  }
}

PulsePlayback::~PulsePlayback() {
  {
    MainloopLock lock(connection_->mainloop());
    finished_ = true;
    detachLocked();
  }
  endGate_->close();
}

void PulsePlayback::detachLocked() {
  if (!stream_) return;
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_write_callback(stream_, nullptr, nullptr);
  // The drain's reply may already be on its way, and the stream's operations end only when the
  // server confirms the disconnection: cancelled, its callback never runs on a playback gone.
  if (drain_) {
    pa_operation_cancel(drain_);
    pa_operation_unref(drain_);
    drain_ = nullptr;
  }
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

void PulsePlayback::stop() {
  MainloopLock lock(connection_->mainloop());
  if (finished_) return;
  detachLocked();
  finishLocked(PlaybackEnd::stopped);
}

std::string PulsePlayback::deviceUid() const {
  MainloopLock lock(connection_->mainloop());
  return deviceUid_;
}

void PulsePlayback::finishLocked(PlaybackEnd end) {
  if (finished_) return;
  finished_ = true;
  connection_->events().post([gate = endGate_, callback = onEnd_, end] {
    gate->run([&] {
      if (*callback) (*callback)(end);
    });
  });
}

void PulsePlayback::writable(pa_stream* stream, std::size_t bytes, void* self) {
  auto* playback = static_cast<PulsePlayback*>(self);
  const std::size_t total = playback->samples_.size() * sizeof(float);
  const std::size_t count = std::min(bytes, total - playback->writtenBytes_);
  if (count > 0) {
    const auto* start = reinterpret_cast<const std::uint8_t*>(playback->samples_.data());
    // libpulse copies the data (no free callback given).
    if (pa_stream_write(stream, start + playback->writtenBytes_, count, nullptr, 0,
                        PA_SEEK_RELATIVE) < 0) {
      playback->finishLocked(PlaybackEnd::failed);
      return;
    }
    playback->writtenBytes_ += count;
  }
  if (playback->writtenBytes_ == total && !playback->drain_) {
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    playback->drain_ = pa_stream_drain(stream, &PulsePlayback::drained, self);
    if (!playback->drain_) playback->finishLocked(PlaybackEnd::failed);
  }
}

void PulsePlayback::drained(pa_stream*, int success, void* self) {
  static_cast<PulsePlayback*>(self)->finishLocked(success ? PlaybackEnd::completed
                                                          : PlaybackEnd::failed);
}

void PulsePlayback::stateChanged(pa_stream* stream, void* self) {
  auto* playback = static_cast<PulsePlayback*>(self);
  switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
      if (const char* name = pa_stream_get_device_name(stream)) playback->deviceUid_ = name;
      break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
      playback->finishLocked(PlaybackEnd::failed);
      break;
    default:
      break;
  }
}

}  // namespace platform::audio
