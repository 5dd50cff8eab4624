#pragma once

#include <filesystem>
#include <string>

#include "platform/testing/temporary_folder.h"

namespace platform::desktop::testing {

// A folder of the test's own for programs under names of their own, as a user or a package
// manager may leave a terminal: a renamed copy, a link of another name, a wrapper that starts a
// renamed program file under the old name. Removed with the test; a program started from it runs
// on.
class ProgramFolder {
 public:
  // The program file `program` found on PATH is, every link resolved. Throws std::runtime_error
  // when it is not found.
  static std::filesystem::path locate(const std::string& program);

  // A copy of `program` (found on PATH) named `name`; its path.
  std::filesystem::path copy(const std::string& program, const std::string& name);

  // A link named `name` to `target`; its path. A program started through it goes by the link's
  // name, its program file by the target's.
  std::filesystem::path link(const std::filesystem::path& target, const std::string& name);

  // A script named `name` that runs `target` with its arguments as `as` (its first argument), as
  // the wrappers that Nix installs its programs with do; its path.
  std::filesystem::path wrapper(const std::filesystem::path& target, const std::string& name,
                                const std::string& as);

 private:
  platform::testing::TemporaryFolder folder_{"sayl-test-programs"};
};

}  // namespace platform::desktop::testing
