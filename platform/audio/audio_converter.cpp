#include "platform/audio/audio_converter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/audio/audio_error.h"

namespace platform::audio {
namespace {

bool channelsMap(std::uint32_t from, std::uint32_t to) {
  return from == to || to == 1 || from == 1;
}

[[noreturn]] void fail(const std::string& reason) {
  throw AudioError(AudioErrorKind::conversionFailed, "Audio conversion failed: " + reason);
}

}  // namespace

std::unique_ptr<AudioConverter> AudioConverter::make(FormatRef from, FormatRef to,
                                                     Quality quality) {
  if (!from || !to || !from->isValid() || !to->isValid()) return nullptr;
  if (!channelsMap(from->channelCount, to->channelCount)) return nullptr;
  soxr* resampler = nullptr;
  if (from->sampleRate != to->sampleRate) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t qualitySetting =
        soxr_quality_spec(quality == Quality::veryHigh ? SOXR_VHQ : SOXR_HQ, 0);
    resampler = soxr_create(from->sampleRate, to->sampleRate, to->channelCount, &error, &io,
                            &qualitySetting, nullptr);
    if (error || !resampler) return nullptr;
  }
  return std::unique_ptr<AudioConverter>(
      new AudioConverter(std::move(from), std::move(to), resampler));
}

AudioConverter::AudioConverter(FormatRef from, FormatRef to, soxr* resampler)
    : from_(std::move(from)), to_(std::move(to)), resampler_(resampler) {}

AudioConverter::~AudioConverter() {
  if (resampler_) soxr_delete(resampler_);
}

std::uint32_t AudioConverter::outputCapacityFor(std::uint32_t inputFrames) const {
  const double ratio = to_->sampleRate / from_->sampleRate;
  return static_cast<std::uint32_t>(std::ceil(inputFrames * ratio)) + 16;
}

std::uint32_t AudioConverter::convert(const PcmBuffer& input, PcmBuffer& output) {
  if (input.channelCount() != from_->channelCount || input.sampleRate() != from_->sampleRate) {
    fail("input is " + input.format()->description() + ", expected " + from_->description());
  }
  if (output.channelCount() != to_->channelCount) {
    fail("output is " + output.format()->description() + ", expected " + to_->description());
  }
  // The channel step writes interleaved frames of the output's channel count.
  const std::uint32_t frames = input.frameLength();
  const std::uint32_t inChannels = from_->channelCount;
  const std::uint32_t outChannels = to_->channelCount;
  mixed_.resize(static_cast<std::size_t>(frames) * outChannels);
  if (outChannels == 1 && inChannels > 1) {
    const float scale = 1.0f / static_cast<float>(inChannels);
    std::fill(mixed_.begin(), mixed_.end(), 0.0f);
    for (std::uint32_t c = 0; c < inChannels; ++c) {
      const float* plane = input.channelData(c);
      for (std::uint32_t i = 0; i < frames; ++i) mixed_[i] += plane[i];
    }
    for (float& v : mixed_) v *= scale;
  } else {
    for (std::uint32_t c = 0; c < outChannels; ++c) {
      const float* plane = input.channelData(inChannels == 1 ? 0 : c);
      for (std::uint32_t i = 0; i < frames; ++i) mixed_[i * outChannels + c] = plane[i];
    }
  }
  return resample(mixed_.data(), frames, false, output);
}

std::uint32_t AudioConverter::resample(const float* frames, std::size_t count, bool endOfStream,
                                       PcmBuffer& output) {
  const std::uint32_t channels = to_->channelCount;
  if (!endOfStream && count == 0) {
    // Nothing new; only what waits in held_ moves on.
  } else if (!resampler_) {
    if (!endOfStream) held_.insert(held_.end(), frames, frames + count * channels);
  } else {
    // The resampler consumes everything given; what it produces waits in held_ until the output
    // has room, so nothing is lost when a caller's buffer is small.
    const std::size_t room = outputCapacityFor(static_cast<std::uint32_t>(count)) + 64;
    resampled_.resize(room * channels);
    std::size_t consumed = 0;
    while (true) {
      std::size_t used = 0;
      std::size_t produced = 0;
      const soxr_error_t error =
          soxr_process(resampler_, endOfStream ? nullptr : frames + consumed * channels,
                       count - consumed, &used, resampled_.data(), room, &produced);
      if (error) fail(error);
      held_.insert(held_.end(), resampled_.begin(),
                   resampled_.begin() + static_cast<std::ptrdiff_t>(produced * channels));
      consumed += used;
      if (consumed >= count && produced < room) break;
    }
  }
  const std::uint32_t before = output.frameLength();
  const std::uint32_t taken =
      output.appendInterleaved(held_.data(), static_cast<std::uint32_t>(held_.size() / channels));
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(taken * channels));
  return output.frameLength() - before;
}

std::uint32_t AudioConverter::flush(PcmBuffer& output) {
  if (output.channelCount() != to_->channelCount) {
    fail("output is " + output.format()->description() + ", expected " + to_->description());
  }
  const std::uint32_t produced = resample(nullptr, 0, true, output);
  if (resampler_) soxr_clear(resampler_);
  return produced;
}

}  // namespace platform::audio
