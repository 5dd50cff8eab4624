#pragma once

#include <filesystem>
#include <string>

namespace platform::desktop::testing {

// The folder of its own that a private compositor's session runs in, under /tmp: its runtime
// folder (XDG_RUNTIME_DIR, open to its owner alone) and its home. Removed, with all that was
// made in it, when it goes.
class CompositorFolder {
 public:
  // `compositor` names the folder ("/tmp/sayl-<compositor>-XXXXXX"). Throws std::runtime_error
  // when it cannot be made.
  explicit CompositorFolder(const std::string& compositor);
  ~CompositorFolder();
  CompositorFolder(const CompositorFolder&) = delete;
  CompositorFolder& operator=(const CompositorFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& runtime() const { return runtime_; }
  const std::filesystem::path& home() const { return home_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path runtime_;
  std::filesystem::path home_;
};

}  // namespace platform::desktop::testing
