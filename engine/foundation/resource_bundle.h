#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/error/error.h"

namespace corvane {

enum class ResourceBundleErrorKind { bundleNotFound };

// The engine's resource bundle is missing: an installation fault that the caller reports.
class ResourceBundleError : public platform::KindedError<ResourceBundleErrorKind> {
 public:
  using KindedError::KindedError;

  // "unable to find bundle named Corvane_Corvane"
  static ResourceBundleError bundleNotFound();
};

// A folder of data files the engine ships beside its code, looked up by name and extension.
class ResourceBundle {
 public:
  static constexpr std::string_view bundleName = "Corvane_Corvane.bundle";

  explicit ResourceBundle(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }
  // "<bundle>/<name>.<extension>" when that file exists; callers treat none as their own error.
  std::optional<std::filesystem::path> url(std::string_view name, std::string_view extension) const;

 private:
  std::filesystem::path path_;
};

// Where the bundle may be, in order: the application's resources folders (the data folder of an
// install, "share/sayl" beside its "bin" folder, then "resources" beside the executable, as the
// build tree places it), the "resources" folder beside the binary that holds the engine's code,
// the executable's own folder.
std::vector<std::filesystem::path> resourceBundleCandidates(
    const std::filesystem::path& executable, const std::filesystem::path& codeBinary);
// The candidates of this process; an executable or code binary that cannot be told adds none.
std::vector<std::filesystem::path> resourceBundleCandidates();

// The first candidate that holds a bundle folder.
std::optional<ResourceBundle> findResourceBundle(std::span<const std::filesystem::path> candidates);

// The engine's bundle, searched for on first use and then kept for the life of the process.
// Throws ResourceBundleError when there is none; the next call searches again.
const ResourceBundle& corvaneResourceBundle();

}  // namespace corvane
