#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayl::testing {

// A chunk placed before the data chunk of a test WAV file.
struct ExtraChunk {
  std::string id;
  std::uint32_t payloadSize;
  // The size its header claims, when it should lie about its payload.
  std::optional<std::uint32_t> declaredSize = std::nullopt;
};

inline void appendLittleEndian32(std::string& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(value >> shift));
}

inline std::uint32_t readLittleEndian32At(const std::filesystem::path& file, std::streamoff at) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(at);
  unsigned char bytes[4]{};
  in.read(reinterpret_cast<char*>(bytes), 4);
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

// A 16 kHz mono 32-bit float WAV as a recording that never got its sizes written: both size
// fields say 0, then `sampleBytes` bytes follow the data header (filled with a quiet ramp).
// `extraChunks` come between "fmt " and "data", each with a zero-filled payload plus its pad byte.
inline void writeUnclosedRecording(const std::filesystem::path& file, std::size_t sampleBytes,
                                   const std::vector<ExtraChunk>& extraChunks = {},
                                   std::string_view riff = "RIFF", std::string_view wave = "WAVE") {
  std::string bytes;
  bytes += riff;
  appendLittleEndian32(bytes, 0);
  bytes += wave;
  bytes += "fmt ";
  appendLittleEndian32(bytes, 16);
  const std::uint16_t format = 3, channels = 1, blockAlign = 4, bits = 32;
  const std::uint32_t rate = 16000, byteRate = rate * blockAlign;
  auto append16 = [&bytes](std::uint16_t value) {
    bytes.push_back(static_cast<char>(value));
    bytes.push_back(static_cast<char>(value >> 8));
  };
  append16(format);
  append16(channels);
  appendLittleEndian32(bytes, rate);
  appendLittleEndian32(bytes, byteRate);
  append16(blockAlign);
  append16(bits);
  for (const auto& chunk : extraChunks) {
    bytes += chunk.id;
    appendLittleEndian32(bytes, chunk.declaredSize.value_or(chunk.payloadSize));
    bytes.append(chunk.payloadSize + chunk.payloadSize % 2, '\0');
  }
  bytes += "data";
  appendLittleEndian32(bytes, 0);
  for (std::size_t index = 0; index < sampleBytes; ++index)
    bytes.push_back(static_cast<char>(index % 7));
  std::ofstream(file, std::ios::binary) << bytes;
}

// Offset of the first sample of a file written by writeUnclosedRecording without extra chunks.
inline constexpr std::uint64_t kPlainDataStart = 44;

// One second of 16 kHz mono float audio, in bytes.
inline constexpr std::size_t kOneSecondBytes = 64000;

}  // namespace sayl::testing
