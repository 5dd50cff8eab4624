#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/models/download_config.h"
#include "engine/models/download_limits.h"
#include "engine/models/listed_file_fetch.h"
#include "engine/models/remote_file.h"
#include "engine/models/stream_download.h"

namespace corvane::DownloadUtils {

// One file of a hub repository that an engine keeps on its own: a vocabulary, a lexicon, a
// voice, a speaker sample.
struct HubFile {
  FileSource source;
  std::string path;  // in the repository
  std::filesystem::path destination;
  // Size (-1: unknown) and content id the caller pins; absent: the hub's listing gives them.
  std::optional<RemoteFile> pinned;
  // The bound of a body whose size neither the caller nor the listing gives.
  std::int64_t unlistedLimit = DownloadLimits::unlistedAsset;
  // Throws for content that no reader of the file accepts; it sees both a copy already at the
  // destination and a fresh download.
  ContentCheck check;
};

// The file at its destination, a folder above it created when missing. A copy already there
// stays when it passes the pinned size and digest and the check; one that fails them (or is an
// empty file or an HTML page) is fetched again, with a warning, and replaced in one step once
// the fresh copy checks out (a folder standing there makes way before the transfer). The fetch is
// the engine's one transfer of a listed file (fetchListedFile): resumable, bounded, watched and
// digest-checked. Throws DownloadError networkDisabled in offline mode, modelNotFound when the
// listing has no such file, the listing's, the transfer's, the check's and the file system's
// errors.
std::filesystem::path ensureHubFile(const HubFile& file, const DownloadConfig& config = {},
                                    const TransferContext& context = {});

// A check for files that must hold a JSON object (vocabularies, lexicons): throws
// DownloadError invalidArtifact for anything else, a cut or corrupted body among them.
void requireJsonObject(const std::filesystem::path& file);

// The same fetch whatever stands at the destination.
std::filesystem::path downloadHubFile(const HubFile& file, const DownloadConfig& config = {},
                                      const TransferContext& context = {});

}  // namespace corvane::DownloadUtils
