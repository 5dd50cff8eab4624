#include "platform/desktop/testing/program_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace platform::desktop::testing {
namespace fs = std::filesystem;

fs::path ProgramFolder::locate(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    std::error_code error;
    const fs::path candidate = fs::path(folder) / program;
    if (fs::is_regular_file(candidate, error)) return fs::canonical(candidate, error);
  }
  throw std::runtime_error(program + " is not on PATH");
}

fs::path ProgramFolder::copy(const std::string& program, const std::string& name) {
  const fs::path file = folder_ / name;
  fs::copy_file(locate(program), file);
  fs::permissions(file, fs::perms::owner_all);
  return file;
}

fs::path ProgramFolder::link(const fs::path& target, const std::string& name) {
  const fs::path file = folder_ / name;
  fs::create_symlink(target, file);
  return file;
}

fs::path ProgramFolder::wrapper(const fs::path& target, const std::string& name,
                                const std::string& as) {
  const fs::path file = folder_ / name;
  {
    std::ofstream script(file);
    script << "#!/bin/bash\nexec -a '" << as << "' '" << target.string() << "' \"$@\"\n";
  }
  fs::permissions(file, fs::perms::owner_all);
  return file;
}

}  // namespace platform::desktop::testing
