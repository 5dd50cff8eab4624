#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"

struct soxr;

namespace platform::audio {

// Converts audio from one format to another: channels first (any count to mono by averaging,
// mono to any count by copying, or an equal count unchanged), then the sample rate through a
// high-quality resampler whose state carries over from one call to the next, so a stream cut
// into chunks converts exactly as it would in one piece.
class AudioConverter {
 public:
  // The resampler's filter. `high` keeps live capture cheap; `veryHigh` (a steeper, longer filter
  // at several times the cost) is for offline conversion, where the signal matters more than time.
  enum class Quality { high, veryHigh };

  // Null when either format is invalid or the channel counts have no mapping above.
  static std::unique_ptr<AudioConverter> make(FormatRef from, FormatRef to,
                                              Quality quality = Quality::high);
  ~AudioConverter();
  AudioConverter(const AudioConverter&) = delete;
  AudioConverter& operator=(const AudioConverter&) = delete;

  const FormatRef& inputFormat() const { return from_; }
  const FormatRef& outputFormat() const { return to_; }
  // Output frames needed for `inputFrames` input frames, with room for the resampler's rounding.
  std::uint32_t outputCapacityFor(std::uint32_t inputFrames) const;

  // Converts every frame of `input` (which must have inputFormat()'s channel count and rate)
  // and appends the result to `output` (outputFormat()'s channel count), up to its capacity;
  // what does not fit stays in the resampler and comes out at the next call. Returns the frames
  // appended. Throws AudioError (conversionFailed) when the resampler fails or the channel
  // counts do not match the formats.
  std::uint32_t convert(const PcmBuffer& input, PcmBuffer& output);
  // Appends the resampler's held-back tail at the end of a stream; once all of it has fitted,
  // the converter starts afresh.
  std::uint32_t flush(PcmBuffer& output);

 private:
  AudioConverter(FormatRef from, FormatRef to, soxr* resampler);
  // Resamples interleaved frames of the output's channel count, or the resampler's tail at the
  // end of the stream, and moves what fits into `output`.
  std::uint32_t resample(const float* frames, std::size_t count, bool endOfStream,
                         PcmBuffer& output);

  FormatRef from_;
  FormatRef to_;
  soxr* resampler_;  // null when the rates are equal
  std::vector<float> mixed_;
  std::vector<float> resampled_;
  std::vector<float> held_;  // converted frames that did not fit the caller's output yet
};

}  // namespace platform::audio
