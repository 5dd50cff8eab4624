#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace corvane {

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

// Where the bundle may be, in order: the application's resources folder ("resources" beside the
// executable), the folder of the binary that holds the engine's code, the executable's folder.
std::vector<std::filesystem::path> resourceBundleCandidates();

// The first candidate that holds a bundle folder.
std::optional<ResourceBundle> findResourceBundle(std::span<const std::filesystem::path> candidates);

// The engine's bundle, found once per process. A missing bundle is an installation fault: the
// process stops with "unable to find bundle named Corvane_Corvane".
const ResourceBundle& corvaneResourceBundle();

}  // namespace corvane
