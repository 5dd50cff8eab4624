#pragma once

#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/testing/temporary_folder.h"

// For harnesses whose reader opens files: each input written to a file of a private folder made
// once per process (0700, under the system's temporary folder), then read by the reader. The
// folder goes when the process exits; a harness that crashes or is stopped by a signal leaves it,
// so run.sh gives each harness a TMPDIR of its own scratch folder.
namespace sayl::fuzz {

inline const std::filesystem::path& scratchFolder() {
  static const platform::testing::TemporaryFolder folder("sayl-fuzz");
  return folder.path();
}

// `name` in the scratch folder (or a folder below it), holding exactly `bytes`.
inline std::filesystem::path writeScratchFile(const std::filesystem::path& name,
                                              std::string_view bytes) {
  const std::filesystem::path file = scratchFolder() / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file;
}

}  // namespace sayl::fuzz
