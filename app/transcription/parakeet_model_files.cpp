#include "app/transcription/parakeet_model_files.h"

#include "engine/asr/parakeet/asr_models.h"

namespace sayl {

bool parakeetModelsExist(const std::filesystem::path& folder, AsrModelVersion version) {
  return corvane::AsrModels::modelsExist(folder, version, corvane::ParakeetEncoderPrecision::int8);
}

}  // namespace sayl
