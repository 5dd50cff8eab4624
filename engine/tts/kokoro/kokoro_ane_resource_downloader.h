#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/models/download_progress.h"
#include "engine/models/listed_file_fetch.h"
#include "engine/models/model_names.h"
#include "engine/tts/kokoro/kokoro_ane_variant.h"

namespace corvane {
class AppLogger;
}

// Puts the Kokoro engine's models and assets into the synthesis cache, fetching what is missing
// from the Kokoro hub repository. Holds no state: every operation looks at the disk.
namespace corvane::KokoroAneResourceDownloader {

inline constexpr std::string_view modelsFolderName = "Models";
// The size of every ".bin" voice pack: 510 rows of 256 32-bit floats.
inline constexpr std::size_t voicePackByteCount = 510 * 256 * 4;

const AppLogger& logger();

// `directory`, else the synthesis cache's "Models" folder.
std::filesystem::path modelsRoot(const std::optional<std::filesystem::path>& directory);
std::filesystem::path repositoryFolder(KokoroAneVariant variant,
                                       const std::optional<std::filesystem::path>& directory);
// The paths, relative to the repository folder, a complete folder of the variant holds.
ModelNames::NameSet requiredModelFiles(KokoroAneVariant variant);

// The repository folder of the variant once its required files are present. Bundles of an
// older build are migrated first. Loads of one folder are serialised across threads and
// processes, from the migration to the end of the download.
std::filesystem::path ensureModels(KokoroAneVariant variant,
                                   const std::optional<std::filesystem::path>& directory,
                                   const ProgressHandler& progressHandler = {});

// A file of the Kokoro hub repository at "main" (`path` from its root) at `destination`,
// through the engine's downloader: a copy already there stays when it is no empty file, no HTML
// page and passes `check`; otherwise it is fetched (resumable, bounded, digest-checked), checked
// and put in place. Throws the downloader's and the check's errors.
std::filesystem::path ensureRepositoryAsset(const std::string& path,
                                            const std::filesystem::path& destination,
                                            const DownloadUtils::ContentCheck& check = {});

// The shared folder "kokoro": lexicon caches and G2P models. The English lexicon must be a JSON
// object; without one the engine falls back to G2P only.
std::optional<std::filesystem::path> ensureEnglishLexicon(
    const std::optional<std::filesystem::path>& directory = std::nullopt);
// A file at the repository root in the shared folder; one that is no JSON object is fetched
// again.
std::filesystem::path ensureRepositoryFile(
    std::string_view name, const std::optional<std::filesystem::path>& directory = std::nullopt);
void ensureSharedG2PAssets(const std::optional<std::filesystem::path>& directory = std::nullopt,
                           const ProgressHandler& progressHandler = {});
void ensureG2PAssets(const std::optional<std::filesystem::path>& directory = std::nullopt,
                     const ProgressHandler& progressHandler = {});
void ensureMultilingualG2PModels(
    const std::optional<std::filesystem::path>& directory = std::nullopt,
    const ProgressHandler& progressHandler = {});
void ensureMultilingualG2PAssets(
    const std::optional<std::filesystem::path>& directory = std::nullopt,
    const ProgressHandler& progressHandler = {});

// The ".bin" file of a voice, fetched on first use (for English, Spanish and French also from
// its JSON form). Throws KokoroAneError downloadFailed for a name with nothing usable in it,
// voiceNotFound when the hub has it in no form.
std::filesystem::path ensureVoicePack(std::string_view voice,
                                      const std::filesystem::path& repositoryFolder,
                                      KokoroAneVariant variant);
// Letters, numbers (in the Unicode sense) and "_" of the name, in order.
std::string sanitizedVoiceName(std::string_view voice);

// The Mandarin and Japanese front ends' files in the variant's repository folder. The pinyin
// dictionaries and the Japanese files are indispensable and throw; the jieba tables and the
// g2pW files only improve Mandarin and give nothing when unavailable.
std::filesystem::path ensureMandarinAssets(const std::filesystem::path& repositoryFolder);
std::optional<std::filesystem::path> ensureJiebaHmmAssets(
    const std::filesystem::path& repositoryFolder);
std::optional<std::filesystem::path> ensureG2pwAssets(
    const std::filesystem::path& repositoryFolder);

// Throws when a cached Japanese file is unusable: (file name, file).
using JapaneseAssetValidator =
    std::function<void(const std::string& name, const std::filesystem::path& file)>;
std::filesystem::path ensureJapaneseAssets(const std::filesystem::path& repositoryFolder,
                                           const JapaneseAssetValidator& validateAsset);

}  // namespace corvane::KokoroAneResourceDownloader
