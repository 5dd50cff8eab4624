#include "engine/diarization/nemotron3/nemotron3_config.h"

#include <array>

namespace corvane {

namespace {

struct Nemotron3PresetRow {
  std::string_view name;
  std::int64_t chunkLen;
  std::int64_t chunkRightContext;
  std::int64_t fifoLen;
  std::int64_t spkcacheUpdatePeriod;
  std::string_view modelFileName;
  bool splitGraph;

  Nemotron3Config config() const {
    return Nemotron3Config(chunkLen, 0, chunkRightContext, fifoLen, 264, spkcacheUpdatePeriod,
                           std::string(modelFileName), splitGraph);
  }
};

constexpr std::array kNemotron3Presets{
    Nemotron3PresetRow{"offline", 340, 40, 40, 300, "Nemotron3Diarizer_offline.mlmodelc", false},
    Nemotron3PresetRow{"low", 9, 4, 264, 222, "Nemotron3Diarizer_low.mlmodelc", false},
    Nemotron3PresetRow{"verylow", 6, 2, 264, 222, "Nemotron3Diarizer_verylow.mlmodelc", false},
    Nemotron3PresetRow{"ultra", 3, 1, 264, 222, "Nemotron3Diarizer_ultra.mlmodelc", false},
    Nemotron3PresetRow{"fast", 9, 4, 40, 40, "Nemotron3Diarizer_fast.mlmodelc", false},
    Nemotron3PresetRow{"efficient", 48, 4, 264, 222, "Nemotron3Diarizer_efficient.mlmodelc", false},
    Nemotron3PresetRow{"fast24", 24, 4, 40, 40, "Nemotron3Diarizer_fast24.mlmodelc", false},
    Nemotron3PresetRow{"fast32", 32, 4, 40, 40, "Nemotron3Diarizer_fast32.mlmodelc", false},
    Nemotron3PresetRow{"fast128", 128, 4, 40, 40, "Nemotron3Diarizer_fast128.mlmodelc", false},
    Nemotron3PresetRow{"fast32-split", 32, 4, 40, 40, "Nemotron3Diarizer_s32_split.mlmodelc", true},
    Nemotron3PresetRow{"fast32-split-w8a8", 32, 4, 40, 40,
                       "Nemotron3Diarizer_s32_split_w8a8.mlmodelc", true},
    Nemotron3PresetRow{"c128-split", 128, 4, 40, 40, "Nemotron3Diarizer_c128_split.mlmodelc", true},
    Nemotron3PresetRow{"c128-split-w8a8", 128, 4, 40, 40,
                       "Nemotron3Diarizer_c128_split_w8a8.mlmodelc", true},
    Nemotron3PresetRow{"c192-split", 192, 4, 40, 40, "Nemotron3Diarizer_c192_split.mlmodelc", true},
    Nemotron3PresetRow{"c256-split", 256, 4, 40, 40, "Nemotron3Diarizer_c256_split.mlmodelc", true},
};

const Nemotron3Config& nemotron3Preset(std::size_t row) {
  static const std::array<Nemotron3Config, 9> presets = [] {
    std::array<Nemotron3Config, 9> made;
    for (std::size_t i = 0; i < made.size(); ++i) made[i] = kNemotron3Presets[i].config();
    return made;
  }();
  return presets[row];
}

void replaceAllNemotron3(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

Nemotron3Config::Nemotron3Config(std::int64_t chunkLen, std::int64_t chunkLeftContext,
                                 std::int64_t chunkRightContext, std::int64_t fifoLen,
                                 std::int64_t spkcacheLen, std::int64_t spkcacheUpdatePeriod,
                                 std::string modelFileName, bool splitGraph)
    : chunkLen(chunkLen),
      chunkLeftContext(chunkLeftContext),
      chunkRightContext(chunkRightContext),
      fifoLen(fifoLen),
      spkcacheLen(spkcacheLen),
      spkcacheUpdatePeriod(spkcacheUpdatePeriod),
      modelFileName(std::move(modelFileName)),
      splitGraph(splitGraph) {}

const Nemotron3Config& Nemotron3Config::offline() { return nemotron3Preset(0); }
const Nemotron3Config& Nemotron3Config::low() { return nemotron3Preset(1); }
const Nemotron3Config& Nemotron3Config::veryLow() { return nemotron3Preset(2); }
const Nemotron3Config& Nemotron3Config::ultraLow() { return nemotron3Preset(3); }
const Nemotron3Config& Nemotron3Config::fast() { return nemotron3Preset(4); }
const Nemotron3Config& Nemotron3Config::efficient() { return nemotron3Preset(5); }
const Nemotron3Config& Nemotron3Config::fast24() { return nemotron3Preset(6); }
const Nemotron3Config& Nemotron3Config::fast32() { return nemotron3Preset(7); }
const Nemotron3Config& Nemotron3Config::fast128() { return nemotron3Preset(8); }

std::optional<Nemotron3Config> Nemotron3Config::preset(std::string_view name) {
  constexpr std::string_view kInt8Suffix = "-int8";
  if (name.ends_with(kInt8Suffix)) {
    if (auto base = preset(name.substr(0, name.size() - kInt8Suffix.size()))) {
      replaceAllNemotron3(base->modelFileName, ".mlmodelc", "_int8.mlmodelc");
      return base;
    }
  }
  for (const Nemotron3PresetRow& row : kNemotron3Presets) {
    if (row.name == name) return row.config();
  }
  return std::nullopt;
}

}  // namespace corvane
