#include "engine/foundation/audio_wav.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace corvane::AudioWAV {

namespace {

void put(std::vector<std::uint8_t>& bytes, std::string_view text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

void putLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::int16_t toPcm16(float x) {
  // NaN fails `x < 1` and takes the top value, as does anything at or above 1.
  if (!(x < 1)) return 32767;
  return static_cast<std::int16_t>(std::max(x, -1.0f) * 32767.0f);
}

}  // namespace

std::vector<std::uint8_t> wavData(std::span<const float> samples, double sampleRate,
                                  bool normalize) {
  constexpr double kMax32 = std::numeric_limits<std::uint32_t>::max();
  if (!(sampleRate >= 0) || sampleRate * 2 > kMax32) {
    throw std::invalid_argument("WAV sample rate out of range");
  }
  const std::uint64_t dataSize = 2 * static_cast<std::uint64_t>(samples.size());
  if (dataSize + 36 > static_cast<std::uint64_t>(kMax32)) {
    throw std::invalid_argument("WAV data too large");
  }

  float peak = 1;
  if (!samples.empty()) {
    peak = 0;
    for (const float x : samples) peak = std::max(peak, std::fabs(x));
  }
  const bool divide = normalize && peak > 0;

  std::vector<std::uint8_t> bytes;
  bytes.reserve(44 + static_cast<std::size_t>(dataSize));
  put(bytes, "RIFF");
  putLittleEndian(bytes, static_cast<std::uint32_t>(36 + dataSize), 4);
  put(bytes, "WAVE");
  put(bytes, "fmt ");
  putLittleEndian(bytes, 16, 4);
  putLittleEndian(bytes, 1, 2);
  putLittleEndian(bytes, 1, 2);
  putLittleEndian(bytes, static_cast<std::uint32_t>(sampleRate), 4);
  putLittleEndian(bytes, static_cast<std::uint32_t>(sampleRate * 2), 4);
  putLittleEndian(bytes, 2, 2);
  putLittleEndian(bytes, 16, 2);
  put(bytes, "data");
  putLittleEndian(bytes, static_cast<std::uint32_t>(dataSize), 4);
  for (const float x : samples) {
    const std::int16_t value = toPcm16(divide ? x / peak : x);
    putLittleEndian(bytes, static_cast<std::uint16_t>(value), 2);
  }
  return bytes;
}

}  // namespace corvane::AudioWAV
