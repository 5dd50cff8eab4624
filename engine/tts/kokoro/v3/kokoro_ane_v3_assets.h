#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/models/listed_file_fetch.h"
#include "engine/models/remote_file.h"
#include "engine/models/stream_download.h"
#include "engine/tts/kokoro/kokoro_ane_variant.h"

// The v3 generation's folder of one language: a pinned release whose manifest is checked
// against a digest the caller pins, every listed file verified by size and SHA-256 on every
// call, the base stage packages verified against the hub's own listing, the English vocabulary
// and the default voice. Nothing stays in memory: the files on disk are the only state, and
// "manifest.json" is written last, once everything before it is verified.
namespace corvane::KokoroAneV3Assets {

// The release a build trusts. Revisions are hub commit ids (40 lower-case hex characters),
// digests 64 lower-case hex characters. No release is built in: v3 runs only for a caller
// that pins one.
struct Pins {
  std::string pinnedRevision;
  std::string baseRevision;
  std::string englishManifestSHA256;
  std::string mandarinManifestSHA256;
  std::string japaneseManifestSHA256;
  std::string englishVocabSHA256;
};

// Pins written as a JSON object of strings: "pinned_revision", "base_revision",
// "english_manifest_sha256", "mandarin_manifest_sha256", "japanese_manifest_sha256" and
// "english_vocab_sha256"; other keys are ignored. Throws platform::json::JsonError for text that
// is not one. The values are checked where they are used.
Pins decodePins(std::string_view json);

inline constexpr std::int64_t englishVocabByteCount = 1416;
inline constexpr std::size_t voiceByteCount = 522240;

struct File {
  std::string path;
  std::int64_t bytes = 0;
  std::string sha256;

  bool operator==(const File&) const = default;
};

struct Manifest {
  struct Base {
    std::string repoId;
    std::string revision;
    std::string directory;
    std::vector<std::string> models;
  };
  std::int64_t schemaVersion = 0;
  std::string language;
  Base base;
  std::vector<File> files;
};

// One entry of the hub's tree listing and of "base-index-v3.json".
struct TreeFile {
  std::string type;
  std::string path;
  std::optional<std::int64_t> size;
  std::optional<std::string> oid;
  std::optional<std::string> lfsOid;

  bool operator==(const TreeFile&) const = default;
};

// The seven base stage names, and the packages a manifest must list, in order.
const std::vector<std::string>& baseModelNames();
const std::vector<std::string>& requiredPackages();

// Throws KokoroAneError inputProcessingFailed for Spanish and French.
void checkSupported(KokoroAneVariant variant);
// "en", "zh" or "ja".
std::string_view languageCode(KokoroAneVariant variant);
// models root / "kokoro-82m-coreml/ANE-v3" / pinned revision / language code. Creates nothing
// but the synthesis cache when no root is given.
std::filesystem::path languageDirectory(KokoroAneVariant variant,
                                        const std::optional<std::filesystem::path>& modelsRoot,
                                        const Pins& pins);
// "ANE-v3" for English, else "ANE-v3/" + the language code.
std::string remoteDirectory(KokoroAneVariant variant);

// A JSON manifest; throws platform::json::JsonError for text that is not one.
Manifest decodeManifest(std::string_view json);
// The listed files the folder must hold, in manifest order. Throws KokoroAneError
// downloadFailed ("Unsupported v3 manifest", "Unsafe asset path: ", "Incomplete v3 manifest").
std::vector<File> requiredFiles(const Manifest& manifest);

// The verified language folder, fetching what is missing or wrong. Throws KokoroAneError
// downloadFailed or inputProcessingFailed, the downloader's, the listing's and the file
// system's errors, or platform::CancellationError when context.stop is asked between files.
std::filesystem::path ensureAssets(KokoroAneVariant variant,
                                   const std::optional<std::filesystem::path>& modelsRoot,
                                   const Pins& pins, const TransferContext& context = {});

// Rejects empty, absolute and traversing paths and those with "\", "?", "#" or "%" with
// KokoroAneError downloadFailed("Unsafe asset path: " + path).
void validateAssetPath(std::string_view path);
// The hub's "/resolve/" address of a path of the Kokoro repository at a revision.
std::string assetURL(std::string_view path, std::string_view revision);
// The body of a small file, held in memory and unverified: 4 attempts, 1 s base delay.
std::string fetchAsset(std::string_view path, std::string_view revision,
                       const TransferContext& context = {});
// A file of the pinned release at `destination` through the engine's downloader: a copy there
// stays when it has `pinned`'s size and digest (when given) and passes `check`; otherwise it is
// fetched (resumable, bounded, digest-checked) and checked. The release lives in the Kokoro
// repository whatever the registry maps it to.
std::filesystem::path fetchAssetFile(std::string_view path, std::string_view revision,
                                     const std::filesystem::path& destination,
                                     const DownloadUtils::ContentCheck& check,
                                     const TransferContext& context = {},
                                     const std::optional<RemoteFile>& pinned = std::nullopt);

// The hub folder of one base package, "ANE/KokoroAlbert.mlpackage/" for example.
std::string basePackagePrefix(std::string_view modelName, const Manifest& manifest);
// Every file of the base packages, from "base-index-v3.json" or the hub's listing at the base
// revision, checked complete and written back to the index.
std::vector<TreeFile> basePackageFiles(const Manifest& manifest,
                                       const std::filesystem::path& languageFolder,
                                       const Pins& pins, const TransferContext& context = {});
// Throw platform::json::JsonError for text that is not a list of entries.
std::vector<TreeFile> decodeTreeFiles(std::string_view json);
std::string encodeTreeFiles(const std::vector<TreeFile>& entries);

// Throws KokoroAneError invalidVoicePack for a name that is not one of the variant's voices.
void validateVoice(std::string_view voice, KokoroAneVariant variant);
// 510 rows of 256 finite little-endian floats.
bool isValidVoiceData(std::string_view data);
// The binary form of an English JSON voice (rows "1" to "510"); throws invalidVoicePack or the
// JSON error.
std::string englishVoiceData(std::string_view json);
// A valid voice file in the folder ("<voice>.bin" or "voices/<voice>.bin"), else downloaded at
// the base revision into "voices/".
std::filesystem::path ensureVoice(std::string_view voice, KokoroAneVariant variant,
                                  const std::filesystem::path& languageFolder, const Pins& pins,
                                  const TransferContext& context = {});

}  // namespace corvane::KokoroAneV3Assets
