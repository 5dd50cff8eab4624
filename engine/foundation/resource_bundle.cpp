#include "engine/foundation/resource_bundle.h"

#include <dlfcn.h>

#include <string>
#include <system_error>

#include "platform/files/installation.h"

namespace corvane {

namespace {

namespace fs = std::filesystem;

fs::path codeBinaryPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&corvaneResourceBundle), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  std::error_code error;
  const auto binary = fs::canonical(info.dli_fname, error);
  return error ? fs::path() : binary;
}

}  // namespace

ResourceBundleError ResourceBundleError::bundleNotFound() {
  return ResourceBundleError(ResourceBundleErrorKind::bundleNotFound,
                             "unable to find bundle named Corvane_Corvane");
}

std::optional<fs::path> ResourceBundle::url(std::string_view name,
                                            std::string_view extension) const {
  std::string fileName(name);
  if (!extension.empty()) {
    fileName += '.';
    fileName += extension;
  }
  fs::path file = path_ / fileName;
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  return file;
}

std::vector<fs::path> resourceBundleCandidates(const fs::path& executable,
                                               const fs::path& codeBinary) {
  std::vector<fs::path> candidates;
  const fs::path executableFolder = executable.parent_path();
  if (!executable.empty()) {
    candidates.push_back(platform::files::dataFolderBeside(executable));
    candidates.push_back(executableFolder / "resources");
  }
  if (!codeBinary.empty()) candidates.push_back(codeBinary.parent_path() / "resources");
  if (!executable.empty()) candidates.push_back(executableFolder);
  return candidates;
}

std::vector<fs::path> resourceBundleCandidates() {
  return resourceBundleCandidates(platform::files::runningExecutable(), codeBinaryPath());
}

std::optional<ResourceBundle> findResourceBundle(std::span<const fs::path> candidates) {
  for (const auto& candidate : candidates) {
    std::error_code error;
    if (!fs::is_directory(candidate, error)) continue;
    const auto bundle = candidate / ResourceBundle::bundleName;
    if (fs::is_directory(bundle, error)) return ResourceBundle(bundle);
  }
  return std::nullopt;
}

const ResourceBundle& corvaneResourceBundle() {
  // A throwing initializer leaves the static uninitialised, so a later call searches again.
  static const ResourceBundle bundle = [] {
    auto found = findResourceBundle(resourceBundleCandidates());
    if (!found) throw ResourceBundleError::bundleNotFound();
    return *std::move(found);
  }();
  return bundle;
}

}  // namespace corvane
