#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/models/remote_file.h"
#include "engine/models/repo.h"
#include "engine/models/working_names.h"
#include "platform/error/error.h"

namespace corvane {

enum class ModelCacheErrorKind {
  // Nothing at a needed model's place.
  fileNotFound,
  // A needed compiled model is a plain file, or lacks "coremldata.bin" or another file that
  // loading reads.
  corruptFile,
  // A folder cannot be made because a file of someone else's stands on its way.
  blockedByForeignFile,
  // A path given to the cache lies outside the folder it must stay in.
  outsideModelsFolder,
};

class ModelCacheError : public platform::KindedError<ModelCacheErrorKind> {
 public:
  ModelCacheError(ModelCacheErrorKind kind, const std::string& description,
                  std::filesystem::path path)
      : KindedError(kind, description), path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// What an unmarked model folder holds, as paths relative to it: the compiled-model folders (the
// empty path when the folder itself is one) and the other regular files (partial files and
// their sidecars left out).
struct FolderSnapshot {
  std::set<std::string> modelFolders;
  std::set<std::string> files;

  bool operator==(const FolderSnapshot&) const = default;
};

struct FileAttributes {
  std::filesystem::file_type type = std::filesystem::file_type::none;
  std::optional<std::int64_t> size;
};

// The on-disk cache of model repositories: one folder per repository under the models
// directory, with the revision marker ".corvane-revision" for revisions other than "main".
// Everything runs on the caller's thread and touches only the file system.
namespace DownloadUtils {

// The names with nothing at folder/name, sorted.
std::vector<std::string> missingModels(const std::filesystem::path& folder,
                                       const std::set<std::string>& names);
// The names that are missing, or compiled models that validateCompiledModel refuses or with a
// ".partial" file anywhere below them; sorted.
std::vector<std::string> missingOrIncompleteModels(const std::filesystem::path& folder,
                                                   const std::set<std::string>& names);
// Throws ModelCacheError unless `model` is a folder holding every file that loading reads:
// "coremldata.bin", then for a compiled ML Program "model.mil", "metadata.json" and the weight
// files the program names, for one of our ONNX folders each function's ONNX file.
void validateCompiledModel(const std::filesystem::path& model, const std::string& name);

// Whether the folder's marker names `revision`: an absent or unreadable marker counts only for
// "main"; a marker that is not UTF-8 never does.
bool revisionMarkerMatches(const std::filesystem::path& folder, std::string_view revision);

// Makes the folder ready for `revision`: kept when its marker matches (or is absent for
// "main"); otherwise emptied and, for a revision other than "main", marked.
void prepareRevisionFolder(const std::filesystem::path& folder, std::string_view revision);
// Nothing for "main", a marked folder or no folder; else what the folder holds. Links are
// resolved; one that leads outside the folder is left out, so it is never deleted.
std::optional<FolderSnapshot> unmarkedFolderSnapshot(const std::filesystem::path& folder,
                                                     std::string_view revision);
// Keeps the files of an unmarked folder that verifiably match the listing (size and content id),
// deletes the rest (a compiled model goes whole when any file of it is wrong) and writes the
// marker.
void adoptUnmarkedFolder(const std::filesystem::path& folder, std::string_view revision,
                         const std::vector<RemoteFile>& files,
                         const std::optional<std::string>& subPath);

// True when the file is a regular file of the expected size (when that is 0 or more) whose
// digest equals the content id. No content id: false. A vanished file: false.
bool localFileMatches(std::int64_t expectedSize,
                      const std::optional<RemoteFile::ContentID>& contentID,
                      const std::filesystem::path& file);

// Nothing there (ENOENT), directly or in a nested exception.
bool isFileNotFoundError(const std::exception_ptr& error);
// The attributes of the item at `path` (links followed); nothing when it does not exist.
std::optional<FileAttributes> existingAttributes(const std::filesystem::path& path);

// Creates `folder` with its parents. A plain file on the way that lies inside `modelFolder` (a
// leftover of ours) is replaced by a folder, with a warning; one at or above `modelFolder` is
// someone else's and fails with ModelCacheError blockedByForeignFile.
void ensureDirectory(const std::filesystem::path& folder, const std::filesystem::path& modelFolder);

// Removes a damaged model folder before a fresh download; never throws. Refuses (with a
// warning) a folder that is not inside `modelsDirectory`.
void deleteCorruptedCache(const std::filesystem::path& folder,
                          const std::filesystem::path& modelsDirectory);

// Removes the default models directory and the speech-synthesis cache; never throws.
void clearAllModelCaches();

// The relative path of a listed file: its path without the leading sub-path + "/".
std::string relativePath(const std::string& repositoryPath,
                         const std::optional<std::string>& subPath);

}  // namespace DownloadUtils

namespace ModelHub {
// Removes the repository's folder under `directory`; errors are ignored.
void clearCache(Repo repo, const std::filesystem::path& directory);
}  // namespace ModelHub

// Each byte as two lower-case hexadecimal digits.
namespace Digest {
std::vector<std::string> hexStrings(const std::vector<std::uint8_t>& digest);
}  // namespace Digest

}  // namespace corvane
