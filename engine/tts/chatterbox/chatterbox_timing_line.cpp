#include "engine/tts/chatterbox/chatterbox_timing_line.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "engine/tts/chatterbox/chatterbox_error.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

std::string fixedDecimals(double value, int decimals) {
  char digits[64];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  return {digits, result.ptr};
}

std::string wholeMilliseconds(double seconds) {
  return platform::text::integerText(static_cast<std::int64_t>(seconds * 1000));
}

}  // namespace

std::string chatterboxTimingLine(std::size_t sampleCount, int tokenCount, double prefillSeconds,
                                 double decodeSeconds, int decodeSteps, double flowSeconds,
                                 double vocoderSeconds) {
  return "Synthesized " + fixedDecimals(static_cast<double>(sampleCount) / 24000.0, 2) + "s (" +
         platform::text::integerText(tokenCount) + " tokens): prefill " +
         wholeMilliseconds(prefillSeconds) + "ms, decode " +
         fixedDecimals(decodeSeconds * 1000 / std::max(decodeSteps, 1), 1) + "ms/token, flow " +
         wholeMilliseconds(flowSeconds) + "ms, vocoder " + wholeMilliseconds(vocoderSeconds) + "ms";
}

}  // namespace corvane
