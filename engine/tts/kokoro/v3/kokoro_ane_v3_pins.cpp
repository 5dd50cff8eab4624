#include <string>

#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_resource_downloader.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_assets.h"
#include "platform/json/json.h"

namespace corvane::KokoroAneV3Assets {

std::filesystem::path languageDirectory(KokoroAneVariant variant,
                                        const std::optional<std::filesystem::path>& modelsRoot,
                                        const Pins& pins) {
  // The revision names a folder: only a commit id may.
  const bool revisionIsCommit =
      pins.pinnedRevision.size() == 40 &&
      pins.pinnedRevision.find_first_not_of("0123456789abcdef") == std::string::npos;
  if (!revisionIsCommit) throw KokoroAneError::downloadFailed("Invalid pinned v3 revision");
  return KokoroAneResourceDownloader::modelsRoot(modelsRoot) / "kokoro-82m-coreml" / "ANE-v3" /
         pins.pinnedRevision / std::string(languageCode(variant));
}

Pins decodePins(std::string_view json) {
  using platform::json::JsonError;
  using platform::json::JsonErrorKind;
  const auto document = platform::json::JsonDocument::parse(json);
  const auto root = document.root();
  if (!root.isObject()) throw JsonError(JsonErrorKind::invalidJson, "v3 pins: not a JSON object");
  const auto field = [&root](const char* key) {
    auto value = root[key].asString();
    if (!value) {
      throw JsonError(JsonErrorKind::invalidJson,
                      std::string("v3 pins: \"") + key + "\" is missing or not a string");
    }
    return std::move(*value);
  };
  Pins pins;
  pins.pinnedRevision = field("pinned_revision");
  pins.baseRevision = field("base_revision");
  pins.englishManifestSHA256 = field("english_manifest_sha256");
  pins.mandarinManifestSHA256 = field("mandarin_manifest_sha256");
  pins.japaneseManifestSHA256 = field("japanese_manifest_sha256");
  pins.englishVocabSHA256 = field("english_vocab_sha256");
  return pins;
}

}  // namespace corvane::KokoroAneV3Assets
