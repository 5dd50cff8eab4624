#include "engine/asr/nemotron/nemotron_chunk_size.h"

#include <array>

#include "platform/text/number_text.h"

namespace corvane {

std::span<const NemotronChunkSize> allNemotronChunkSizes() {
  static constexpr std::array sizes{NemotronChunkSize::ms2240, NemotronChunkSize::ms1120,
                                    NemotronChunkSize::ms560};
  return sizes;
}

std::int64_t rawValue(NemotronChunkSize chunkSize) { return static_cast<std::int64_t>(chunkSize); }

std::optional<NemotronChunkSize> nemotronChunkSizeFromRawValue(std::int64_t milliseconds) {
  for (NemotronChunkSize chunkSize : allNemotronChunkSizes()) {
    if (rawValue(chunkSize) == milliseconds) return chunkSize;
  }
  return std::nullopt;
}

Repo repo(NemotronChunkSize chunkSize) {
  switch (chunkSize) {
    case NemotronChunkSize::ms2240:
      return Repo::nemotronStreaming2240;
    case NemotronChunkSize::ms1120:
      return Repo::nemotronStreaming1120;
    case NemotronChunkSize::ms560:
      return Repo::nemotronStreaming560;
  }
  return Repo::nemotronStreaming2240;
}

std::string subdirectory(NemotronChunkSize chunkSize) {
  return "nemotron_coreml_" + platform::text::integerText(rawValue(chunkSize)) + "ms";
}

}  // namespace corvane
