#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace corvane {

// What one copy may hold. A real package holds a handful of files; links could otherwise
// multiply a small lattice of folders without end or point at the whole file system.
struct CuaS1FormsPackageLimits {
  std::int64_t maxEntries = 4096;
  std::int64_t maxBytes = std::int64_t{4} << 30;
  int maxDepth = 32;
};

// A model package ready for compiling: where it lies, or a private copy of it with its links
// replaced by what they point at (the compiler takes no links), to be removed after compiling.
struct CuaS1FormsPackage {
  std::filesystem::path url;
  std::optional<std::filesystem::path> temporaryDirectory;

  using Limits = CuaS1FormsPackageLimits;

  // The package at `url` (links in its own path resolved) when nothing inside it is a link;
  // otherwise a copy in a new private (0700) temporary folder. Throws CuaS1FormsError
  // (invalidModel) for a link cycle, an entry that is neither a file nor a folder, or a copy
  // beyond the limits, and the file system's error otherwise; nothing is left behind then.
  static CuaS1FormsPackage prepare(const std::filesystem::path& url, const Limits& limits);
  static CuaS1FormsPackage prepare(const std::filesystem::path& url);

  // Copies `source` to `destination` with every link replaced by its target: regular files
  // and folders only, within the limits. `visited` holds the folders on the current branch.
  static void copyResolvingLinks(const std::filesystem::path& source,
                                 const std::filesystem::path& destination,
                                 const std::set<std::filesystem::path>& visited,
                                 const Limits& limits = {});

  // Removes the temporary folder, if any; a failure to remove it is ignored.
  void removeTemporaryDirectory() const;
};

}  // namespace corvane
