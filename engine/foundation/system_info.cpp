#include "engine/foundation/system_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>

#include "platform/text/number_text.h"

namespace corvane {

namespace SystemInfo {

namespace {

std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::optional<std::string> cpuModelName() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (!line.starts_with("model name")) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    return trimmed(line.substr(colon + 1));
  }
  return std::nullopt;
}

std::optional<std::string> boardProductName() {
  std::ifstream file("/sys/devices/virtual/dmi/id/product_name");
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  return trimmed(line);
}

std::string builtArchitecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "i386";
#else
  return "unknown";
#endif
}

}  // namespace

HostFacts currentHostFacts() {
  HostFacts facts;
  utsname name{};
  if (uname(&name) == 0) {
    facts.operatingSystem = std::string(name.sysname) + " " + name.release;
  } else {
    facts.operatingSystem = "Linux";
  }
  facts.architecture = builtArchitecture();
  facts.cpuBrand = cpuModelName();
  facts.hardwareModel = boardProductName();
  facts.activeProcessors = sysconf(_SC_NPROCESSORS_ONLN);
  facts.processors = sysconf(_SC_NPROCESSORS_CONF);
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    facts.physicalMemoryBytes =
        static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  }
  return facts;
}

std::string formatMemory(std::uint64_t bytes) {
  static constexpr const char* kUnits[] = {"bytes", "KB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  std::string number = platform::text::fixedPointText(value, unit == 0 || value >= 10 ? 0 : 1);
  if (number.ends_with(".0")) number.resize(number.size() - 2);
  return number + " " + kUnits[unit];
}

std::string hostEnvironmentSummary(const HostFacts& facts) {
  const std::string chip = facts.cpuBrand        ? *facts.cpuBrand
                           : facts.hardwareModel ? *facts.hardwareModel
                                                 : "UnknownChip";
  return facts.operatingSystem + ", arch=" + facts.architecture + ", chip=" + chip +
         ", cores=" + std::to_string(facts.activeProcessors) + "/" +
         std::to_string(facts.processors) + ", mem=" + formatMemory(facts.physicalMemoryBytes) +
         ", rosetta=" + (facts.translated ? "true" : "false");
}

std::string hostEnvironmentSummary() { return hostEnvironmentSummary(currentHostFacts()); }

std::optional<std::uint64_t> residentMemoryBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0;
  std::uint64_t resident = 0;
  if (!(statm >> size >> resident)) return std::nullopt;
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return std::nullopt;
  return resident * static_cast<std::uint64_t>(pageSize);
}

}  // namespace SystemInfo

SystemInfoReporter& SystemInfoReporter::shared() {
  static SystemInfoReporter* reporter = new SystemInfoReporter();
  return *reporter;
}

void SystemInfoReporter::logOnce(const AppLogger& logger) {
  {
    std::lock_guard lock(mutex_);
    if (didLog_) return;
    didLog_ = true;
  }
  logger.info("Host environment: " + SystemInfo::hostEnvironmentSummary());
}

bool SystemInfoReporter::didLog() const {
  std::lock_guard lock(mutex_);
  return didLog_;
}

}  // namespace corvane
