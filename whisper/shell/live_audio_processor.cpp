#include "whisper/shell/live_audio_processor.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/audio/audio_converter.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/capture_stream.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/text/number_text.h"
#include "whisper/core/logging.h"
#include "whisper/core/whisper_error.h"
#include "whisper/shell/audio_resampling.h"

namespace larkspur {

using ferrowind::Logging;
using ferrowind::WhisperError;
using ferrowind::WhisperErrorKind;

namespace {

constexpr double captureSampleRate = 16000;
// How many of the newest energy records set the reference level of the next buffer.
constexpr std::size_t energyReferenceRecords = 20;

// A record as "(rel, avg, max, min)", each value in its shortest exact form.
std::string energyTupleText(const AudioEnergy& energy) {
  using platform::text::roundTripText;
  return "(" + roundTripText(energy.rel) + ", " + roundTripText(energy.avg) + ", " +
         roundTripText(energy.max) + ", " + roundTripText(energy.min) + ")";
}

}  // namespace

// One capture of one device; the converter turns its chunks into 16 kHz mono and keeps the
// resampler's state from chunk to chunk. The stream goes first, so its last chunk still finds
// the converter.
struct LiveAudioProcessor::Engine {
  std::unique_ptr<platform::audio::AudioConverter> converter;
  std::unique_ptr<platform::audio::CaptureStream> stream;
};

LiveAudioProcessor::LiveAudioProcessor(platform::audio::AudioSystem& audioSystem)
    : streamTarget_(std::make_shared<StreamTarget>()), audioSystem_(audioSystem) {
  streamTarget_->processor = this;
}

LiveAudioProcessor::~LiveAudioProcessor() {
  {
    const std::lock_guard lock(streamTarget_->mutex);
    streamTarget_->processor = nullptr;
  }
  stopRecording();
}

MultiArray LiveAudioProcessor::padOrTrim(std::span<const float> samples, std::int64_t startAt,
                                         std::int64_t length) const {
  return windows_.padOrTrim(samples, startAt, length);
}

std::vector<float> LiveAudioProcessor::audioSamples() const {
  const std::lock_guard lock(storesMutex_);
  return audioSamples_;
}

void LiveAudioProcessor::purgeAudioSamples(std::int64_t keepingLast) {
  const std::lock_guard lock(storesMutex_);
  const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(keepingLast, 0));
  if (audioSamples_.size() > keep) {
    audioSamples_.erase(audioSamples_.begin(),
                        audioSamples_.end() - static_cast<std::ptrdiff_t>(keep));
  }
}

std::vector<float> LiveAudioProcessor::relativeEnergy() const {
  const std::lock_guard lock(storesMutex_);
  std::vector<float> relative;
  relative.reserve(audioEnergy_.size());
  for (const AudioEnergy& energy : audioEnergy_) relative.push_back(energy.rel);
  return relative;
}

std::vector<AudioEnergy> LiveAudioProcessor::audioEnergy() const {
  const std::lock_guard lock(storesMutex_);
  return audioEnergy_;
}

std::int64_t LiveAudioProcessor::relativeEnergyWindow() const {
  const std::lock_guard lock(storesMutex_);
  return relativeEnergyWindow_;
}

void LiveAudioProcessor::setRelativeEnergyWindow(std::int64_t window) {
  const std::lock_guard lock(storesMutex_);
  relativeEnergyWindow_ = window;
}

std::int64_t LiveAudioProcessor::minBufferLength() const {
  const std::lock_guard lock(storesMutex_);
  return minBufferLength_;
}

void LiveAudioProcessor::setMinBufferLength(std::int64_t frames) {
  if (frames < 1 || frames > std::numeric_limits<std::uint32_t>::max()) {
    throw std::invalid_argument("The capture buffer length must fit 1 to 2^32 - 1 frames");
  }
  const std::lock_guard lock(storesMutex_);
  minBufferLength_ = frames;
}

bool LiveAudioProcessor::isInputSuppressed() const {
  const std::lock_guard lock(storesMutex_);
  return isInputSuppressed_;
}

void LiveAudioProcessor::setInputSuppressed(bool suppressed) {
  const std::lock_guard lock(storesMutex_);
  isInputSuppressed_ = suppressed;
}

std::unique_ptr<LiveAudioProcessor::Engine> LiveAudioProcessor::setupEngine(
    std::optional<platform::audio::DeviceId> inputDeviceID) {
  const std::optional<platform::audio::DeviceId> device =
      inputDeviceID ? inputDeviceID
                    : audioSystem_.defaultDevice(platform::audio::DeviceScope::input);
  if (!device) {
    throw WhisperError(WhisperErrorKind::microphoneUnavailable,
                       "No audio input device is available");
  }
  auto engine = std::make_unique<Engine>();
  Engine* delivery = engine.get();
  platform::audio::CaptureCallbacks callbacks;
  callbacks.onChunk = [this, delivery](std::shared_ptr<platform::audio::PcmBuffer> chunk) {
    handleChunk(*delivery, *chunk);
  };
  engine->stream = audioSystem_.openCapture(
      {.device = *device, .chunkFrames = static_cast<std::uint32_t>(minBufferLength())},
      std::move(callbacks));
  const auto& format = engine->stream->format();
  if (format->sampleRate != captureSampleRate) {
    engine->converter = platform::audio::AudioConverter::make(
        format, platform::audio::makeFormat(captureSampleRate, 1));
    if (!engine->converter) {
      throw WhisperError(WhisperErrorKind::audioProcessingFailed,
                         "Failed to create audio converter");
    }
  }
  engine->stream->start();
  return engine;
}

void LiveAudioProcessor::handleChunk(Engine& engine, const platform::audio::PcmBuffer& chunk) {
  std::vector<float> samples;
  if (!engine.converter) {
    const auto channel = chunk.samples(0);
    samples.assign(channel.begin(), channel.end());
  } else {
    try {
      // Each chunk goes through the resampler once; what it holds back comes with the next.
      const auto converted = resampleBuffer(chunk, *engine.converter);
      const auto channel = converted->samples(0);
      samples.assign(channel.begin(), channel.end());
    } catch (const std::exception& error) {
      Logging::error("Failed to resample buffer:", error.what());
      return;
    }
  }
  if (isInputSuppressed()) std::fill(samples.begin(), samples.end(), 0.0f);
  processBuffer(samples);
}

void LiveAudioProcessor::processBuffer(const std::vector<float>& samples) {
  BufferCallback callback;
  {
    const std::lock_guard lock(storesMutex_);
    audioSamples_.insert(audioSamples_.end(), samples.begin(), samples.end());
    std::optional<float> reference;
    const std::size_t recent = std::min(audioEnergy_.size(), energyReferenceRecords);
    for (auto it = audioEnergy_.end() - static_cast<std::ptrdiff_t>(recent);
         it != audioEnergy_.end(); ++it) {
      reference = reference ? std::min(*reference, it->avg) : it->avg;
    }
    AudioEnergy energy = calculateEnergy(samples);
    // No history yet: an infinite reference puts the first buffer at 0.
    energy.rel = reference ? calculateRelativeEnergy(samples, reference) : 0.0f;
    audioEnergy_.push_back(energy);
    callback = audioBufferCallback_;
    const std::int64_t logEvery = minBufferLength_ * relativeEnergyWindow_;
    if (logEvery > 0 && !samples.empty() &&
        static_cast<std::int64_t>(audioSamples_.size()) % logEvery == 0) {
      Logging::debug(
          "Current audio size: " + platform::text::integerText(audioSamples_.size()) +
          " samples, most recent buffer: " + platform::text::integerText(samples.size()) +
          " samples, most recent energy: " + energyTupleText(energy));
    }
  }
  if (callback) callback(samples);
}

void LiveAudioProcessor::startRecordingLive(std::optional<platform::audio::DeviceId> inputDeviceID,
                                            BufferCallback callback) {
  const std::lock_guard engineLock(engineMutex_);
  // The old capture ends first, so its last buffer never lands in the emptied stores.
  audioEngine_.reset();
  {
    const std::lock_guard lock(storesMutex_);
    audioSamples_.clear();
    audioEnergy_.clear();
    // Set before the device starts, so that the first buffer reaches it too.
    audioBufferCallback_ = std::move(callback);
  }
  audioEngine_ = setupEngine(inputDeviceID);
  lastInputDevice_ = inputDeviceID;
}

std::pair<CapturedSampleStream, CapturedSampleStream::Continuation>
LiveAudioProcessor::startStreamingRecordingLive(
    std::optional<platform::audio::DeviceId> inputDeviceID) {
  auto [stream, continuation] = CapturedSampleStream::make();
  continuation.setTerminationHandler([target = streamTarget_] {
    const std::lock_guard lock(target->mutex);
    if (!target->processor) return;
    {
      const std::lock_guard storesLock(target->processor->storesMutex_);
      target->processor->audioBufferCallback_ = nullptr;
    }
    target->processor->stopRecording();
  });
  try {
    startRecordingLive(inputDeviceID, [continuation](const std::vector<float>& samples) {
      continuation.yield(samples);
    });
  } catch (...) {
    continuation.finish(std::current_exception());
  }
  return {std::move(stream), continuation};
}

void LiveAudioProcessor::resumeRecordingLive(std::optional<platform::audio::DeviceId> inputDeviceID,
                                             BufferCallback callback) {
  const std::lock_guard engineLock(engineMutex_);
  if (inputDeviceID == lastInputDevice_) {
    if (audioEngine_) audioEngine_->stream->start();
  } else {
    audioEngine_.reset();
    audioEngine_ = setupEngine(inputDeviceID);
  }
  if (callback) {
    const std::lock_guard lock(storesMutex_);
    audioBufferCallback_ = std::move(callback);
  }
}

void LiveAudioProcessor::pauseRecording() {
  const std::lock_guard engineLock(engineMutex_);
  if (audioEngine_) audioEngine_->stream->stop();
}

void LiveAudioProcessor::stopRecording() {
  const std::lock_guard engineLock(engineMutex_);
  audioEngine_.reset();
}

void LiveAudioProcessor::setupAudioSessionForDevice() {
  Logging::debug("Linux has no audio session to set up; the sound server routes the capture");
}

std::vector<AudioDevice> LiveAudioProcessor::getAudioDevices(
    platform::audio::AudioSystem& audioSystem) {
  std::vector<AudioDevice> devices;
  for (const auto& device : audioSystem.devices(platform::audio::DeviceScope::input)) {
    devices.push_back({device.id, device.name});
  }
  return devices;
}

}  // namespace larkspur
