#include "engine/models/model_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/models/hub_log.h"
#include "engine/models/hub_request.h"
#include "engine/models/working_names.h"
#include "platform/files/atomic_file.h"
#include "platform/files/path_exists.h"
#include "platform/ml/compiled_model_files.h"
#include "platform/net/digest.h"
#include "platform/text/utf8.h"

namespace corvane {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCompiledModelExtension = ".mlmodelc";

enum class MarkerState { absent, notUtf8, text };

struct Marker {
  MarkerState state = MarkerState::absent;
  std::string text;
};

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

Marker readMarker(const fs::path& folder) {
  std::ifstream stream(folder / DownloadUtils::kRevisionMarkerName, std::ios::binary);
  if (!stream) return {};
  std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (stream.bad()) return {};
  if (!platform::text::isValidUtf8(bytes)) return {MarkerState::notUtf8, {}};
  return {MarkerState::text, std::string(trimmed(bytes))};
}

void writeMarker(const fs::path& folder, std::string_view revision) {
  platform::files::writeFileAtomically(folder / DownloadUtils::kRevisionMarkerName,
                                       std::string(revision) + "\n");
}

bool somethingAt(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

bool hasCompiledModelExtension(const fs::path& path) {
  return path.extension() == kCompiledModelExtension;
}

// Whether `path` lies inside `root` (or is it, unless `strictly`), compared lexically.
bool liesInside(const fs::path& path, const fs::path& root, bool strictly) {
  const fs::path normalPath = path.lexically_normal();
  const fs::path normalRoot = root.lexically_normal();
  auto rootPart = normalRoot.begin();
  auto pathPart = normalPath.begin();
  for (; rootPart != normalRoot.end(); ++rootPart, ++pathPart) {
    if (rootPart->empty()) continue;  // a trailing separator
    if (pathPart == normalPath.end() || *pathPart != *rootPart) return false;
  }
  const bool deeper = pathPart != normalPath.end() && !pathPart->empty();
  return deeper || !strictly;
}

// Removes whatever is at `path` (links are removed, never followed). A missing item is fine.
void removeItem(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    throw fs::filesystem_error("Cannot remove item", path, error);
  }
}

// The compiled model a relative path belongs to: the folder itself when it is one, else the
// path up to its first ".mlmodelc" component.
std::optional<std::string> owningModel(const fs::path& folder, const std::string& relative) {
  if (hasCompiledModelExtension(folder)) return std::string();
  std::string owner;
  std::size_t start = 0;
  while (start <= relative.size()) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string_view component = std::string_view(relative).substr(start, end - start);
    if (!component.empty()) {
      owner += owner.empty() ? std::string(component) : "/" + std::string(component);
      if (component.ends_with(kCompiledModelExtension)) return owner;
    }
    start = end + 1;
  }
  return std::nullopt;
}

fs::path itemAt(const fs::path& folder, const std::string& relative) {
  return relative.empty() ? folder : folder / relative;
}

fs::path withSuffix(const fs::path& path, std::string_view suffix) {
  return fs::path(path.native() + std::string(suffix));
}

}  // namespace

namespace DownloadUtils {

std::vector<std::string> missingModels(const fs::path& folder, const std::set<std::string>& names) {
  std::vector<std::string> missing;
  for (const auto& name : names) {
    if (!platform::files::pathExists(folder / name)) missing.push_back(name);
  }
  return missing;  // a std::set iterates in ascending order
}

std::vector<std::string> missingOrIncompleteModels(const fs::path& folder,
                                                   const std::set<std::string>& names) {
  std::vector<std::string> incomplete;
  for (const auto& name : names) {
    const fs::path model = folder / name;
    if (!name.ends_with(kCompiledModelExtension)) {
      if (!platform::files::pathExists(model)) incomplete.push_back(name);
      continue;
    }
    try {
      validateCompiledModel(model, name);
    } catch (const ModelCacheError&) {
      incomplete.push_back(name);
      continue;
    }
    std::error_code error;
    for (fs::recursive_directory_iterator entry(model, error), end; !error && entry != end;
         entry.increment(error)) {
      if (entry->path().extension() == ".partial") {
        incomplete.push_back(name);
        break;
      }
    }
  }
  return incomplete;
}

void validateCompiledModel(const fs::path& model, const std::string& name) {
  std::error_code error;
  const fs::file_status status = fs::status(model, error);
  if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::none) {
    throw ModelCacheError(ModelCacheErrorKind::fileNotFound, "Model file not found: " + name,
                          model);
  }
  if (!fs::is_directory(status)) {
    throw ModelCacheError(ModelCacheErrorKind::corruptFile,
                          "Model path is not a directory: " + name, model);
  }
  // The same rule for our ONNX folders and compiled ML Programs: every file loading reads.
  if (const auto missing = platform::ml::missingCompiledModelFile(model)) {
    logger().error("Missing " + *missing + " in " + name);
    throw ModelCacheError(ModelCacheErrorKind::corruptFile,
                          "Missing " + *missing + " in model: " + name, model / *missing);
  }
}

bool revisionMarkerMatches(const fs::path& folder, std::string_view revision) {
  const Marker marker = readMarker(folder);
  switch (marker.state) {
    case MarkerState::absent:
      return revision == "main";
    case MarkerState::notUtf8:
      return false;
    case MarkerState::text:
      return marker.text == revision;
  }
  return false;
}

void prepareRevisionFolder(const fs::path& folder, std::string_view revision) {
  if (revisionMarkerMatches(folder, revision)) {
    fs::create_directories(folder);
    return;
  }
  removeItem(folder);
  fs::create_directories(folder);
  if (revision != "main") writeMarker(folder, revision);
}

std::optional<FolderSnapshot> unmarkedFolderSnapshot(const fs::path& folder,
                                                     std::string_view revision) {
  if (revision == "main" || somethingAt(folder / kRevisionMarkerName)) return std::nullopt;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return std::nullopt;
  const fs::path resolvedFolder = fs::canonical(folder, error);
  if (error) return std::nullopt;

  FolderSnapshot snapshot;
  if (hasCompiledModelExtension(resolvedFolder)) snapshot.modelFolders.insert("");
  fs::recursive_directory_iterator entry(resolvedFolder, error);
  for (const fs::recursive_directory_iterator end; !error && entry != end; entry.increment(error)) {
    std::error_code resolveError;
    const fs::path resolved = fs::canonical(entry->path(), resolveError);
    // A dangling link, or one that leads out of the folder: not ours to judge or delete.
    if (resolveError || !liesInside(resolved, resolvedFolder, true)) {
      entry.disable_recursion_pending();
      continue;
    }
    const std::string relative = resolved.lexically_relative(resolvedFolder).generic_string();
    if (hasCompiledModelExtension(resolved)) {
      snapshot.modelFolders.insert(relative);
      entry.disable_recursion_pending();
      continue;
    }
    // A download's working files are its own; a lock file gone from under its holder would let
    // a second transfer in.
    if (relative.ends_with(DownloadUtils::kPartialSuffix) ||
        relative.ends_with(DownloadUtils::kSidecarSuffix) ||
        relative.ends_with(DownloadUtils::kLockSuffix)) {
      continue;
    }
    const auto attributes = existingAttributes(resolved);
    if (attributes && attributes->type == fs::file_type::regular) snapshot.files.insert(relative);
  }
  return snapshot;
}

void adoptUnmarkedFolder(const fs::path& folder, std::string_view revision,
                         const std::vector<RemoteFile>& files,
                         const std::optional<std::string>& subPath) {
  const auto snapshot = unmarkedFolderSnapshot(folder, revision);
  if (!snapshot) return;

  std::set<std::string> expectedModelFolders;
  std::set<std::string> expectedFiles;
  std::set<std::string> modelFoldersToDelete;
  std::vector<std::string> filesToDelete;
  std::vector<std::pair<std::string, std::optional<std::string>>> verified;
  for (const RemoteFile& file : files) {
    const std::string relative = relativePath(file.path, subPath);
    const auto owner = owningModel(folder, relative);
    if (owner) expectedModelFolders.insert(*owner);
    expectedFiles.insert(relative);
    if (localFileMatches(file.size, file.contentID, itemAt(folder, relative))) {
      verified.emplace_back(relative, owner);
    } else if (owner) {
      modelFoldersToDelete.insert(*owner);
    } else {
      filesToDelete.push_back(relative);
    }
  }
  for (const auto& modelFolder : snapshot->modelFolders) {
    if (!expectedModelFolders.contains(modelFolder)) modelFoldersToDelete.insert(modelFolder);
  }
  for (const auto& local : snapshot->files) {
    if (!expectedFiles.contains(local)) filesToDelete.push_back(local);
  }

  std::vector<fs::path> deletions;
  for (const auto& modelFolder : modelFoldersToDelete) {
    deletions.push_back(itemAt(folder, modelFolder));
  }
  for (const auto& file : filesToDelete) deletions.push_back(folder / file);
  for (const auto& file : filesToDelete) {
    deletions.push_back(withSuffix(folder / file, ".partial"));
    deletions.push_back(withSuffix(folder / file, ".partial.etag"));
  }
  for (const auto& [file, owner] : verified) {
    if (owner && modelFoldersToDelete.contains(*owner)) continue;
    deletions.push_back(withSuffix(itemAt(folder, file), ".partial"));
    deletions.push_back(withSuffix(itemAt(folder, file), ".partial.etag"));
  }
  for (const auto& path : deletions) {
    // Listed paths are checked by the listing; this keeps a bad one from reaching outside.
    if (liesInside(path, folder, false)) removeItem(path);
  }

  fs::create_directories(folder);
  writeMarker(folder, revision);
}

bool localFileMatches(std::int64_t expectedSize,
                      const std::optional<RemoteFile::ContentID>& contentID, const fs::path& file) {
  if (!contentID) return false;
  const auto attributes = existingAttributes(file);
  if (!attributes || attributes->type != fs::file_type::regular || !attributes->size) {
    return false;
  }
  if (expectedSize >= 0 && *attributes->size != expectedSize) return false;

  std::string expected = contentID->value;
  std::transform(expected.begin(), expected.end(), expected.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool isBlob = contentID->kind == RemoteFile::ContentID::Kind::gitBlobSHA1;
  if (expected.size() != (isBlob ? 40u : 64u) ||
      expected.find_first_not_of("0123456789abcdef") != std::string::npos) {
    return false;
  }
  try {
    const std::string actual =
        isBlob ? platform::net::fileDigestHex(
                     file, platform::net::DigestAlgorithm::sha1,
                     "blob " + std::to_string(*attributes->size) + std::string(1, '\0'))
               : platform::net::fileDigestHex(file, platform::net::DigestAlgorithm::sha256);
    return actual == expected;
  } catch (...) {
    if (isFileNotFoundError(std::current_exception())) return false;
    throw;
  }
}

bool isFileNotFoundError(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const ModelCacheError& cacheError) {
    if (cacheError.kind() == ModelCacheErrorKind::fileNotFound) return true;
    try {
      std::rethrow_if_nested(cacheError);
    } catch (...) {
      return isFileNotFoundError(std::current_exception());
    }
  } catch (const std::system_error& systemError) {
    if (systemError.code() == std::errc::no_such_file_or_directory) return true;
    try {
      std::rethrow_if_nested(systemError);
    } catch (...) {
      return isFileNotFoundError(std::current_exception());
    }
  } catch (const std::exception& other) {
    try {
      std::rethrow_if_nested(other);
    } catch (...) {
      return isFileNotFoundError(std::current_exception());
    }
  } catch (...) {
  }
  return false;
}

std::optional<FileAttributes> existingAttributes(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) return std::nullopt;
  if (error) throw fs::filesystem_error("Cannot read attributes", path, error);
  FileAttributes attributes{status.type(), std::nullopt};
  if (status.type() == fs::file_type::regular) {
    const auto size = fs::file_size(path, error);
    if (error == std::errc::no_such_file_or_directory) return std::nullopt;
    if (error) throw fs::filesystem_error("Cannot read attributes", path, error);
    attributes.size = static_cast<std::int64_t>(size);
  }
  return attributes;
}

void ensureDirectory(const fs::path& folder, const fs::path& modelFolder) {
  if (!liesInside(folder, modelFolder, false)) {
    throw ModelCacheError(
        ModelCacheErrorKind::outsideModelsFolder,
        "Folder " + folder.string() + " lies outside the model folder " + modelFolder.string(),
        folder);
  }
  std::error_code error;
  if (fs::is_directory(folder, error)) return;

  fs::path sofar;
  for (const fs::path& component : folder.lexically_normal()) {
    if (component.empty()) continue;
    sofar /= component;
    if (fs::is_directory(sofar, error)) continue;
    if (!somethingAt(sofar)) {
      fs::create_directories(folder);
      return;
    }
    if (!liesInside(sofar, modelFolder, true)) {
      throw ModelCacheError(ModelCacheErrorKind::blockedByForeignFile,
                            "Cannot create folder " + folder.string() + ": " + sofar.string() +
                                " is a file outside the model folder",
                            sofar);
    }
    logger().warning("Removing file blocking directory creation: " + sofar.string());
    fs::remove(sofar);
    fs::create_directory(sofar);
  }
}

void deleteCorruptedCache(const fs::path& folder, const fs::path& modelsDirectory) {
  if (!liesInside(folder, modelsDirectory, true)) {
    logger().warning("Failed to delete cache: " + folder.string() +
                     " lies outside the models folder " + modelsDirectory.string());
    return;
  }
  if (!somethingAt(folder)) return;
  std::error_code error;
  fs::remove_all(folder, error);
  if (!error) {
    logger().info("Successfully deleted corrupted cache at " + folder.string());
  } else if (error != std::errc::no_such_file_or_directory) {
    logger().warning("Failed to delete cache: " + error.message());
    logger().info("Will attempt to overwrite during re-download");
  }
}

void clearAllModelCaches() {
  std::error_code error;
  try {
    fs::remove_all(MLModelConfigurationUtils::modelsDirectory(), error);
  } catch (const std::exception&) {
    // No data folder is known, so there is no models directory to remove.
  }
  try {
    fs::remove_all(MLModelConfigurationUtils::userCacheFolder() / "corvane", error);
  } catch (const std::exception&) {
    // No home folder is known, so there is no cache folder to remove.
  }
  logger().info("All model caches cleared");
}

std::string relativePath(const std::string& repositoryPath,
                         const std::optional<std::string>& subPath) {
  if (subPath && repositoryPath.starts_with(*subPath + "/")) {
    return repositoryPath.substr(subPath->size() + 1);
  }
  return repositoryPath;
}

}  // namespace DownloadUtils

void ModelHub::clearCache(Repo repo, const fs::path& directory) {
  std::error_code error;
  fs::remove_all(directory / folderName(repo), error);
}

std::vector<std::string> Digest::hexStrings(const std::vector<std::uint8_t>& digest) {
  std::vector<std::string> strings;
  strings.reserve(digest.size());
  for (std::uint8_t byte : digest) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x", byte);
    strings.emplace_back(text);
  }
  return strings;
}

}  // namespace corvane
