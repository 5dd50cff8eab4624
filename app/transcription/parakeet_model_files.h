#pragma once

#include <filesystem>

#include "app/transcription/corvane_engine.h"

namespace sayl {

// Whether a Parakeet TDT version's int8 model files and vocabulary are all in `folder`.
bool parakeetModelsExist(const std::filesystem::path& folder, AsrModelVersion version);

}  // namespace sayl
