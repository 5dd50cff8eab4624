#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/models/download_config.h"
#include "engine/models/download_progress.h"
#include "engine/models/repo.h"
#include "engine/models/stream_download.h"
#include "platform/net/http_session.h"

namespace corvane::DownloadUtils {

// Fills `directory` + the repository's folder with the files its required set (for `variant`)
// and `extraNames` need, at the revision the catalogue and the registry select: lists the
// repository (below its sub-path, plus required plain files at its root), reconciles an
// unmarked folder, writes the marker, then fetches each file that is missing, or present but not
// of the listed size and digest (localCopyMatches), one at a time through the retry loop and the
// resumable transfer, checked against the listing's content id. The byte
// progress covers the first half of the overall fraction. Throws DownloadError modelNotFound
// for the first required name still absent, or the first error of a listing or a file.
void downloadRepo(Repo repo, const std::filesystem::path& directory,
                  const std::optional<std::string>& variant,
                  const std::set<std::string>& extraNames, const DownloadConfig& config,
                  const ProgressHandler& progressHandler,
                  const std::optional<platform::net::HttpSessionConfiguration>&
                      sessionConfiguration = std::nullopt,
                  const TransferContext& context = {});

// The include rule of the main listing: folders on the way to or inside a required folder,
// the files inside required folders, required files, and the loose ".json"/".txt" files met
// on the way (with a sub-path: ".json", ".model" and ".bin" files of the sub-folder).
bool matchesRequiredFiles(const std::string& path, bool isDirectory,
                          const std::optional<std::string>& subPath,
                          const std::vector<std::string>& prefixes);

// The required plain files (not compiled models or packages) whose path relative to the
// sub-path is not among `listedRelativePaths`.
std::set<std::string> missingPlainFiles(const std::set<std::string>& requiredNames,
                                        const std::set<std::string>& listedRelativePaths);

}  // namespace corvane::DownloadUtils
