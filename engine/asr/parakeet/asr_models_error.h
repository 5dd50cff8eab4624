#pragma once

#include <filesystem>
#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class AsrModelsErrorKind {
  modelNotFound,
  downloadFailed,
  loadingFailed,
  modelCompilationFailed
};

// The error of the Parakeet TDT model-set operations; what() is its description.
class AsrModelsError : public platform::KindedError<AsrModelsErrorKind> {
 public:
  // "ASR model '<name>' not found at: <location>"; `location` is the missing file's full path.
  static AsrModelsError modelNotFound(const std::string& name,
                                      const std::filesystem::path& location);
  // "Failed to download ASR models: <message>"
  static AsrModelsError downloadFailed(const std::string& message);
  // "Failed to load ASR models: <message>"
  static AsrModelsError loadingFailed(const std::string& message);
  // "Failed to compile ASR models: <message>. Try deleting the models and re-downloading."
  static AsrModelsError modelCompilationFailed(const std::string& message);

  // The description (what()).
  std::string errorDescription() const { return what(); }
  // modelNotFound: the file name; the other cases: the message.
  const std::string& detail() const { return detail_; }
  // modelNotFound only: the missing file's path; empty otherwise.
  const std::filesystem::path& location() const { return location_; }

 private:
  AsrModelsError(AsrModelsErrorKind kind, const std::string& description, std::string detail,
                 std::filesystem::path location);

  std::string detail_;
  std::filesystem::path location_;
};

}  // namespace corvane
