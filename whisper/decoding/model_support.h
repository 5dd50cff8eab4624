#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"

namespace larkspur {

struct ModelSupport {
  std::string defaultModel;  // "default" in the stored form
  std::vector<std::string> supported;
  std::vector<std::string> disabled;

  friend bool operator==(const ModelSupport&, const ModelSupport&) = default;
};

struct DeviceSupport {
  std::optional<std::string> chips;
  // Prefixes of device identifiers ("iPhone15", "Mac14").
  std::vector<std::string> identifiers;
  ModelSupport models;

  friend bool operator==(const DeviceSupport&, const DeviceSupport&) = default;
};

class ModelSupportConfigError : public platform::Error {
 public:
  using platform::Error::Error;
};

// Which Whisper models suit which devices, for one model repository.
class ModelSupportConfig {
 public:
  // With `includeFallback`, a repository whose name the built-in table's name contains gets
  // the built-in rows merged into its own.
  ModelSupportConfig(std::string repoName, std::string repoVersion,
                     std::vector<DeviceSupport> deviceSupports, bool includeFallback);

  const std::string& repoName() const { return repoName_; }
  const std::string& repoVersion() const { return repoVersion_; }
  const std::vector<DeviceSupport>& deviceSupports() const { return deviceSupports_; }
  const std::vector<std::string>& knownModels() const { return knownModels_; }
  const DeviceSupport& defaultSupport() const { return defaultSupport_; }

  // The models of the row whose identifier is the longest prefix of the device's (the first
  // such row on a tie), else those of the default support.
  ModelSupport modelSupport(std::string_view deviceIdentifier) const;

  // The stored form: "name", "version", "device_support". Reading merges with the built-in
  // table; throws ModelSupportConfigError on a missing or mistyped key.
  std::string encoded() const;
  static ModelSupportConfig decode(std::string_view json);

  // The built-in table, used when a repository has none.
  static const ModelSupportConfig& fallback();

 private:
  std::string repoName_;
  std::string repoVersion_;
  std::vector<DeviceSupport> deviceSupports_;
  std::vector<std::string> knownModels_;
  DeviceSupport defaultSupport_;
};

}  // namespace larkspur
