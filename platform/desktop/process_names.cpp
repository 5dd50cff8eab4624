#include "platform/desktop/process_names.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/files/installation.h"

namespace platform::desktop {
namespace {

std::string processFile(std::int32_t pid, const char* name) {
  return "/proc/" + std::to_string(pid) + "/" + name;
}

}  // namespace

std::string processName(std::int32_t pid) {
  std::ifstream comm(processFile(pid, "comm"));
  std::string name;
  std::getline(comm, name);
  return name;
}

std::string programFileName(std::int32_t pid) {
  std::error_code error;
  std::string file = std::filesystem::read_symlink(processFile(pid, "exe"), error).string();
  if (error) return {};
  if (file.ends_with(files::kDeletedProgramMark)) {
    file.resize(file.size() - files::kDeletedProgramMark.size());
  }
  return std::filesystem::path(file).filename().string();
}

}  // namespace platform::desktop
