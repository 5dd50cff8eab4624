#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "engine/foundation/app_logger.h"

namespace corvane {

namespace SystemInfo {

// What the host line is made of; absent texts take the next fallback.
struct HostFacts {
  std::string operatingSystem;  // e.g. "Linux 6.1.0-18-amd64"
  std::string architecture;     // the one the program is built for, e.g. "x86_64"
  std::optional<std::string> cpuBrand;
  std::optional<std::string> hardwareModel;
  long activeProcessors = 0;
  long processors = 0;
  std::uint64_t physicalMemoryBytes = 0;
  bool translated = false;
};

// The facts of this machine: the kernel's name and release, the processor's model name from
// /proc/cpuinfo, the board's product name from the firmware tables, processor counts, physical
// memory. No translation layer exists here, so `translated` is false.
HostFacts currentHostFacts();

// "<os>, arch=<arch>, chip=<brand|model|UnknownChip>, cores=<active>/<all>, mem=<16 GB>,
// rosetta=<true|false>".
std::string hostEnvironmentSummary(const HostFacts& facts);
std::string hostEnvironmentSummary();

// 1024-based, as memory sizes are usually shown: "16 GB", "7.8 GB", "512 MB".
std::string formatMemory(std::uint64_t bytes);

// The process's resident memory in bytes, or none when the kernel does not tell.
std::optional<std::uint64_t> residentMemoryBytes();

}  // namespace SystemInfo

// Writes the host line once per process, whichever model loader asks first.
class SystemInfoReporter {
 public:
  static SystemInfoReporter& shared();

  SystemInfoReporter() = default;
  SystemInfoReporter(const SystemInfoReporter&) = delete;
  SystemInfoReporter& operator=(const SystemInfoReporter&) = delete;

  // Logs "Host environment: <line>" at info level the first time; later calls do nothing.
  void logOnce(const AppLogger& logger);
  bool didLog() const;

 private:
  mutable std::mutex mutex_;
  bool didLog_ = false;
};

}  // namespace corvane
