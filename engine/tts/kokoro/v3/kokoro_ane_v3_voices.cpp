#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_voice_pack.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_assets.h"
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/json/json_arrays.h"

namespace corvane::KokoroAneV3Assets {
namespace {

namespace fs = std::filesystem;

constexpr int kRows = 510;
constexpr int kRowWidth = 256;

std::vector<std::string_view> voicePrefixes(KokoroAneVariant variant) {
  switch (variant) {
    case KokoroAneVariant::english:
      return {"af_", "am_", "bf_", "bm_"};
    case KokoroAneVariant::mandarin:
      return {"zf_", "zm_"};
    case KokoroAneVariant::japanese:
      return {"jf_", "jm_"};
    default:
      return {};
  }
}

void appendLittleEndian(std::string& out, float value) {
  auto bits = std::bit_cast<std::uint32_t>(value);
  for (int byte = 0; byte < 4; ++byte) {
    out.push_back(static_cast<char>(bits & 0xFFU));
    bits >>= 8U;
  }
}

// The hub path of a voice and whether it comes as JSON.
std::pair<std::string, bool> remoteVoice(std::string_view voice, KokoroAneVariant variant) {
  const std::string name(voice);
  switch (variant) {
    case KokoroAneVariant::mandarin:
      return {"ANE-zh/voices/" + name + ".bin", false};
    case KokoroAneVariant::japanese:
      return {"ANE-ja/voices/" + name + ".bin", false};
    default:
      if (voice == "af_heart") return {"ANE/" + name + ".bin", false};
      return {"voices/" + name + ".json", true};
  }
}

bool validFile(const fs::path& file) {
  const auto data = platform::files::readWholeFile(file);
  return data && isValidVoiceData(*data);
}

}  // namespace

void validateVoice(std::string_view voice, KokoroAneVariant variant) {
  const auto prefixes = voicePrefixes(variant);
  if (prefixes.empty()) throw KokoroAneError::invalidVoicePack("Unsupported ANE-v3 language");
  const bool prefixed = std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view prefix) {
    return voice.starts_with(prefix);
  });
  if (!prefixed || KokoroAneVoice::isInvalidVoiceName(voice)) {
    throw KokoroAneError::invalidVoicePack("Voice '" + std::string(voice) +
                                           "' does not belong to " +
                                           std::string(KokoroAneVariants::rawValue(variant)));
  }
}

bool isValidVoiceData(std::string_view data) {
  if (data.size() != voiceByteCount) return false;
  for (std::size_t offset = 0; offset < data.size(); offset += 4) {
    std::uint32_t bits = 0;
    for (int byte = 3; byte >= 0; --byte) {
      bits =
          (bits << 8U) | static_cast<std::uint8_t>(data[offset + static_cast<std::size_t>(byte)]);
    }
    if ((bits & 0x7F800000U) == 0x7F800000U) return false;
  }
  return true;
}

std::string englishVoiceData(std::string_view json) {
  const auto document = platform::json::JsonDocument::parse(json);
  const auto root = document.root();
  if (!root.isObject()) {
    throw platform::json::JsonError(platform::json::JsonErrorKind::invalidJson,
                                    "English voice: not a JSON object");
  }
  std::string data;
  data.reserve(voiceByteCount);
  for (int row = 1; row <= kRows; ++row) {
    const auto values = root[std::to_string(row)];
    const auto invalidRow = [row] {
      return KokoroAneError::invalidVoicePack("Invalid English voice row " + std::to_string(row));
    };
    const auto numbers = platform::json::numberElements(values);
    if (!numbers || numbers->size() != kRowWidth) throw invalidRow();
    for (const double number : *numbers) {
      const auto value = static_cast<float>(number);
      if (!std::isfinite(value)) throw invalidRow();
      appendLittleEndian(data, value);
    }
  }
  return data;
}

fs::path ensureVoice(std::string_view voice, KokoroAneVariant variant,
                     const fs::path& languageFolder, const Pins& pins,
                     const TransferContext& context) {
  validateVoice(voice, variant);
  const std::string fileName = std::string(voice) + ".bin";
  if (const fs::path top = languageFolder / fileName; validFile(top)) return top;
  const fs::path target = languageFolder / "voices" / fileName;
  if (validFile(target)) return target;

  const auto [remote, isJSON] = remoteVoice(voice, variant);
  const auto readVoice = [](const fs::path& file) {
    return platform::files::readWholeFile(file).value_or(std::string());
  };
  if (!isJSON) {
    fetchAssetFile(
        remote, pins.baseRevision, target,
        [&](const fs::path& file) {
          if (!isValidVoiceData(readVoice(file))) {
            throw KokoroAneError::invalidVoicePack("Invalid downloaded voice size");
          }
        },
        context);
    return target;
  }
  // The English voices come as JSON: fetched beside the voice, converted, then dropped.
  const fs::path json = languageFolder / "voices" / (std::string(voice) + ".json");
  fetchAssetFile(
      remote, pins.baseRevision, json,
      [&](const fs::path& file) { englishVoiceData(readVoice(file)); }, context);
  const std::string data = englishVoiceData(readVoice(json));
  if (!isValidVoiceData(data)) {
    throw KokoroAneError::invalidVoicePack("Invalid downloaded voice size");
  }
  platform::files::writeFileAtomically(target, data);
  std::error_code ignored;
  fs::remove(json, ignored);
  return target;
}

}  // namespace corvane::KokoroAneV3Assets
