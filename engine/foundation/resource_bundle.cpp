#include "engine/foundation/resource_bundle.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace corvane {

namespace {

std::filesystem::path executableFolder() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : executable.parent_path();
}

std::filesystem::path codeFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&resourceBundleCandidates), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  std::error_code error;
  const auto binary = std::filesystem::canonical(info.dli_fname, error);
  return error ? std::filesystem::path() : binary.parent_path();
}

}  // namespace

std::optional<std::filesystem::path> ResourceBundle::url(std::string_view name,
                                                         std::string_view extension) const {
  std::string fileName(name);
  if (!extension.empty()) {
    fileName += '.';
    fileName += extension;
  }
  std::filesystem::path file = path_ / fileName;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  return file;
}

std::vector<std::filesystem::path> resourceBundleCandidates() {
  std::vector<std::filesystem::path> candidates;
  const auto executable = executableFolder();
  if (!executable.empty()) candidates.push_back(executable / "resources");
  const auto code = codeFolder();
  if (!code.empty()) candidates.push_back(code / "resources");
  if (!executable.empty()) candidates.push_back(executable);
  return candidates;
}

std::optional<ResourceBundle> findResourceBundle(
    std::span<const std::filesystem::path> candidates) {
  for (const auto& candidate : candidates) {
    std::error_code error;
    if (!std::filesystem::is_directory(candidate, error)) continue;
    const auto bundle = candidate / ResourceBundle::bundleName;
    if (std::filesystem::is_directory(bundle, error)) return ResourceBundle(bundle);
  }
  return std::nullopt;
}

const ResourceBundle& corvaneResourceBundle() {
  static const ResourceBundle bundle = [] {
    const auto candidates = resourceBundleCandidates();
    auto found = findResourceBundle(candidates);
    if (!found) {
      std::fputs("unable to find bundle named Corvane_Corvane\n", stderr);
      std::abort();
    }
    return *found;
  }();
  return bundle;
}

}  // namespace corvane
