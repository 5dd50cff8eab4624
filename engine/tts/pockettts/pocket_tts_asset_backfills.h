#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/tts/pockettts/pocket_tts_options.h"

// One-file fetches from the PocketTTS hub repository, and the files that joined the packs after
// their release (the BOS vector of cloned voices, the speaker projection and the encoder's
// reprojection matrix), fetched into caches that predate them.
namespace corvane::PocketTtsResourceDownloader {

struct HubFile {
  // Path inside the hub repository, at "main".
  std::string remotePath;
  std::filesystem::path destination;
  // Names the file in log lines and errors.
  std::string label;
  // Made (with its parents) before the request.
  std::optional<std::filesystem::path> folder;
  // Logged at info before the request.
  std::optional<std::string> announcement;
  // Throws when the body is not what its reader accepts; nothing is stored then.
  std::function<void(const std::string& body)> check;
};

// Nothing when the destination is present and passes the check (no folder, no request). A
// missing file, or a present one the check refuses, is fetched through the engine's downloader
// (listed, resumable, bounded, digest-checked) and kept only when the check accepts it; returns
// its byte count. An empty or HTML body fails with DownloadError invalidArtifact, so such an
// answer is never stored in place of the file; the downloader's errors otherwise.
std::optional<std::size_t> fetchHubFile(const HubFile& file, std::stop_token stop);

// Throws the fetch's errors.
void backfillBosBeforeVoice(const std::filesystem::path& languageRoot, PocketTtsLanguage language,
                            std::stop_token stop);
// Never throw: a failure is logged (debug for the projection, warning for the matrix).
void backfillSpeakerProjWeight(const std::filesystem::path& languageRoot,
                               PocketTtsLanguage language, std::stop_token stop);
void ensureEncoderRecoverPinv(const std::filesystem::path& repositoryFolder, std::stop_token stop);
void fetchEncoderRecoverPinv(const std::filesystem::path& repositoryFolder, std::stop_token stop);

}  // namespace corvane::PocketTtsResourceDownloader
