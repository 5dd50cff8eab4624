#include "platform/desktop/testing/compositor_folder.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace platform::desktop::testing {

namespace fs = std::filesystem;

CompositorFolder::CompositorFolder(const std::string& compositor) {
  std::string pattern = "/tmp/sayl-" + compositor + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  runtime_ = path_ / "runtime";
  home_ = path_ / "home";
  fs::create_directories(runtime_);
  fs::create_directories(home_);
  fs::permissions(runtime_, fs::perms::owner_all);
}

CompositorFolder::~CompositorFolder() {
  std::error_code error;
  fs::remove_all(path_, error);
}

}  // namespace platform::desktop::testing
