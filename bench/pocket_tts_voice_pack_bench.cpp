// Loading a built-in PocketTTS voice (a 24-layer safetensors pack of 200 cached positions, about
// 39 MB) against reading the file's bytes alone (goal: at most 1.5 times).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/tts/pockettts/pocket_tts_voice_pack.h"
#include "platform/files/read_file.h"
#include "platform/testing/temporary_folder.h"

namespace {

constexpr int layers = 24;
constexpr std::int64_t positions = 200;

// "<folder>/constants_bin/bench.safetensors", written once.
const std::filesystem::path& languageFolder() {
  static const platform::testing::TemporaryFolder folder;
  static const bool written = [] {
    const std::int64_t cacheBytes = 2 * positions * 1024 * 4;
    std::string header = "{";
    std::int64_t offset = 0;
    for (int layer = 0; layer < layers; ++layer) {
      const std::string prefix = "\"transformer.layers." + std::to_string(layer) + ".self_attn/";
      header += (layer ? "," : "") + prefix + "cache\":{\"dtype\":\"F32\",\"shape\":[2,1," +
                std::to_string(positions) + ",16,64],\"data_offsets\":[" + std::to_string(offset) +
                "," + std::to_string(offset + cacheBytes) + "]}," + prefix +
                "offset\":{\"dtype\":\"I64\",\"shape\":[1],\"data_offsets\":[" +
                std::to_string(offset + cacheBytes) + "," +
                std::to_string(offset + cacheBytes + 8) + "]}";
      offset += cacheBytes + 8;
    }
    header += "}";
    std::filesystem::create_directories(folder.path() / "constants_bin");
    std::ofstream out(folder.path() / "constants_bin" / "bench.safetensors", std::ios::binary);
    const std::uint64_t length = header.size();
    out.write(reinterpret_cast<const char*>(&length), sizeof length);
    out << header;
    std::vector<char> data(static_cast<std::size_t>(offset), '\0');
    for (int layer = 0; layer < layers; ++layer) {
      const auto at = static_cast<std::size_t>(layer * (cacheBytes + 8) + cacheBytes);
      data[at] = static_cast<char>(positions);
    }
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return true;
  }();
  benchmark::DoNotOptimize(written);
  return folder.path();
}

void loadVoicePack(benchmark::State& state) {
  const auto& folder = languageFolder();
  for (auto _ : state) {
    auto voice = corvane::PocketTtsConstantsLoader::loadVoice("bench", folder);
    benchmark::DoNotOptimize(voice);
  }
}
BENCHMARK(loadVoicePack)->Unit(benchmark::kMillisecond);

void readVoicePackBytes(benchmark::State& state) {
  const auto file = languageFolder() / "constants_bin" / "bench.safetensors";
  for (auto _ : state) {
    auto bytes = platform::files::readWholeFile(file);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(readVoicePackBytes)->Unit(benchmark::kMillisecond);

}  // namespace
