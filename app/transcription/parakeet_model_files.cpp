#include "app/transcription/parakeet_model_files.h"

#include <string>
#include <system_error>

#include "engine/models/model_names.h"
#include "engine/models/repo.h"

namespace sayl {

namespace {

corvane::Repo repoOf(AsrModelVersion version) {
  using corvane::Repo;
  switch (version) {
    case AsrModelVersion::v2:
      return Repo::parakeetV2;
    case AsrModelVersion::v3:
      return Repo::parakeetV3;
    case AsrModelVersion::redux:
      return Repo::parakeetRedux;
    case AsrModelVersion::ultra:
      return Repo::parakeetUltra;
    case AsrModelVersion::phonon2:
      return Repo::phonon2;
    case AsrModelVersion::tdtCtc110m:
      return Repo::parakeetTdtCtc110m;
    case AsrModelVersion::tdtJa:
      return Repo::parakeetJa;
  }
  return Repo::parakeetV2;
}

}  // namespace

bool parakeetModelsExist(const std::filesystem::path& folder, AsrModelVersion version) {
  const std::string precision(corvane::rawValue(corvane::ParakeetEncoderPrecision::int8));
  auto names = corvane::ModelNames::requiredModelNames(repoOf(version), precision);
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
