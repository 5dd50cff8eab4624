#include "platform/audio/wav_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/audio/sndfile_wav.h"

namespace platform::audio {
namespace {

// libsndfile's virtual file over a growing byte vector.
struct MemoryFile {
  std::vector<std::uint8_t> bytes;
  sf_count_t position = 0;
};

MemoryFile& memoryOf(void* user) { return *static_cast<MemoryFile*>(user); }

sf_count_t memoryLength(void* user) { return static_cast<sf_count_t>(memoryOf(user).bytes.size()); }

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
  MemoryFile& file = memoryOf(user);
  const sf_count_t base = whence == SEEK_SET   ? 0
                          : whence == SEEK_CUR ? file.position
                                               : static_cast<sf_count_t>(file.bytes.size());
  if (base + offset < 0) return -1;
  file.position = base + offset;
  return file.position;
}

sf_count_t memoryRead(void* target, sf_count_t count, void* user) {
  MemoryFile& file = memoryOf(user);
  const sf_count_t size = static_cast<sf_count_t>(file.bytes.size());
  const sf_count_t available = std::max<sf_count_t>(0, std::min(count, size - file.position));
  if (available > 0) std::memcpy(target, file.bytes.data() + file.position, available);
  file.position += available;
  return available;
}

sf_count_t memoryWrite(const void* source, sf_count_t count, void* user) {
  MemoryFile& file = memoryOf(user);
  const auto end = static_cast<std::size_t>(file.position + count);
  if (end > file.bytes.size()) file.bytes.resize(end);
  std::memcpy(file.bytes.data() + file.position, source, static_cast<std::size_t>(count));
  file.position += count;
  return count;
}

sf_count_t memoryTell(void* user) { return memoryOf(user).position; }

std::int16_t toPcm16(float x) {
  // NaN fails `x < 1` and takes the top value, as does anything at or above 1.
  if (!(x < 1)) return 32767;
  return static_cast<std::int16_t>(std::max(x, -1.0f) * 32767.0f);
}

}  // namespace

std::vector<std::uint8_t> pcm16WavImage(std::span<const float> samples, double sampleRate,
                                        bool normalize) {
  constexpr double kMax32 = std::numeric_limits<std::uint32_t>::max();
  // The header holds the byte rate, twice the sample rate, in 32 bits; libsndfile takes an int.
  if (!(sampleRate >= 0) || sampleRate > std::numeric_limits<int>::max()) {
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
  std::vector<std::int16_t> pcm(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    pcm[i] = toPcm16(divide ? samples[i] / peak : samples[i]);
  }

  MemoryFile memory;
  memory.bytes.reserve(44 + static_cast<std::size_t>(dataSize));
  SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
  SF_INFO info = wavInfo({sampleRate, 1, SampleEncoding::pcm16});
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
  if (!file) throw std::invalid_argument(std::string("WAV image: ") + sf_strerror(nullptr));
  setWavWriterOptions(file);
  const sf_count_t written = sf_writef_short(file, pcm.data(), static_cast<sf_count_t>(pcm.size()));
  const std::string reason = sf_strerror(file);
  sf_close(file);
  if (written != static_cast<sf_count_t>(pcm.size())) {
    throw std::runtime_error("WAV image: " + reason);
  }
  return std::move(memory.bytes);
}

}  // namespace platform::audio
