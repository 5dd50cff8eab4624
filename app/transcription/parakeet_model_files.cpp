#include "app/transcription/parakeet_model_files.h"

#include <string>
#include <system_error>

#include "engine/models/model_names.h"
#include "engine/models/repo.h"

namespace sayl {

bool parakeetModelsExist(const std::filesystem::path& folder, AsrModelVersion version) {
  const std::string precision(corvane::rawValue(corvane::ParakeetEncoderPrecision::int8));
  auto names = corvane::ModelNames::requiredModelNames(corvane::repo(version), precision);
  names.insert(
      std::string(version == AsrModelVersion::tdtJa || version == AsrModelVersion::tdtCtc110m
                      ? std::string_view("vocab.json")
                      : corvane::ModelNames::ASR::vocabularyFile));
  std::error_code error;
  for (const std::string& name : names) {
    if (!std::filesystem::exists(folder / name, error)) return false;
  }
  return true;
}

}  // namespace sayl
