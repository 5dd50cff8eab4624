#include "engine/foundation/testing/silero_model_files.h"

#include <string>

namespace corvane::testing {

std::filesystem::path sileroModelFolder() {
  return std::filesystem::path(SAYL_SILERO_MODELS) / "silero-vad-unified-256ms-v6.2.1.mlmodelc";
}

bool sileroModelExists() { return std::filesystem::exists(sileroModelFolder() / "model.onnx"); }

std::string sileroModelMissingReason() {
  if (!std::filesystem::exists(SAYL_SILERO_ONNX)) {
    return std::string("The Silero model ") + SAYL_SILERO_ONNX +
           " is missing: run `make setup` (tools/setup/fetch_silero.sh), then configure again.";
  }
  return "The wrapped Silero model " + sileroModelFolder().string() +
         " was not made: /usr/bin/python3 needs python3-onnx; configure again.";
}

}  // namespace corvane::testing
