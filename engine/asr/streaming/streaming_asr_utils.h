#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace platform::audio {
class PcmBuffer;
}

namespace corvane {

class AudioConverter;
class Tokenizer;

// Steps the streaming recognizers share.
struct StreamingAsrUtils {
  // Appends the buffer in the converter's format (channel 0 as it is when it already matches).
  // A conversion error appends nothing.
  static void appendConverted(const platform::audio::PcmBuffer& buffer,
                              const AudioConverter& converter, std::vector<float>& samples);
  static void clearState(std::vector<float>& first, std::vector<int>& second, int& counter);
  // Hands the buffered samples, zero-padded to `windowLength` when shorter, to `window` and
  // empties the buffer; false when there was nothing. The padding goes to a copy, so when
  // `window` throws the buffer keeps exactly the samples it had and a retry hears no zeros
  // between them and the audio that follows.
  static bool flushPadded(std::vector<float>& samples, std::size_t windowLength,
                          const std::function<void(std::span<const float>)>& window);
  static std::string tokensToText(std::span<const int> ids, const Tokenizer& vocabulary);
};

}  // namespace corvane
