#include "platform/desktop/pseudo_terminal.h"

#include <dirent.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace platform::desktop {
namespace {

std::string processFolder(std::int32_t pid) { return "/proc/" + std::to_string(pid); }

// The multiplexer a master is opened from: /dev/ptmx, or the one inside a devpts mount
// (/dev/pts/ptmx), which a sandbox or container may give its programs instead.
bool isMultiplexer(std::string_view target) {
  return target == "/dev/ptmx" || target.ends_with("/pts/ptmx");
}

// Whether one of the process's open descriptors leads to the multiplexer; none when the process
// cannot be looked into.
std::optional<bool> holdsMaster(std::int32_t pid) {
  const std::string folder = processFolder(pid) + "/fd";
  DIR* descriptors = opendir(folder.c_str());
  if (descriptors == nullptr) return std::nullopt;
  bool held = false;
  char target[4096];
  while (const dirent* entry = readdir(descriptors)) {
    if (entry->d_name[0] == '.') continue;
    const ssize_t length = readlinkat(dirfd(descriptors), entry->d_name, target, sizeof target);
    if (length > 0 && length < static_cast<ssize_t>(sizeof target) &&
        isMultiplexer(std::string_view(target, static_cast<std::size_t>(length)))) {
      held = true;
      break;
    }
  }
  closedir(descriptors);
  return held;
}

std::optional<std::int32_t> number(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The parent of every process, from its stat line: its name may hold spaces and parentheses, so
// the fields are counted from the last ')'. Read from every process's own file, since not every
// kernel lists a process's children.
std::multimap<std::int32_t, std::int32_t> childrenByParent() {
  std::multimap<std::int32_t, std::int32_t> children;
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return children;
  while (const dirent* entry = readdir(processes)) {
    const std::optional<std::int32_t> pid = number(entry->d_name);
    if (!pid) continue;
    std::ifstream stat(processFolder(*pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    // ") S 1234 ...": the state, then the parent.
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    std::string parent;
    if (!(fields >> state >> parent)) continue;
    if (const std::optional<std::int32_t> parentPid = number(parent)) {
      children.emplace(*parentPid, *pid);
    }
  }
  closedir(processes);
  return children;
}

}  // namespace

PseudoTerminalMaster pseudoTerminalMaster(std::int32_t pid) {
  if (pid <= 0) return PseudoTerminalMaster::unseen;
  const std::optional<bool> own = holdsMaster(pid);
  if (!own) return PseudoTerminalMaster::unseen;
  if (*own) return PseudoTerminalMaster::held;
  // A program may leave its terminals to a helper it starts (an editor's terminal host).
  const std::multimap<std::int32_t, std::int32_t> children = childrenByParent();
  std::set<std::int32_t> visited{pid};
  std::vector<std::int32_t> pending{pid};
  while (!pending.empty()) {
    const std::int32_t parent = pending.back();
    pending.pop_back();
    const auto [first, last] = children.equal_range(parent);
    for (auto child = first; child != last; ++child) {
      if (!visited.insert(child->second).second) continue;
      if (holdsMaster(child->second).value_or(false)) return PseudoTerminalMaster::held;
      pending.push_back(child->second);
    }
  }
  return PseudoTerminalMaster::notHeld;
}

}  // namespace platform::desktop
