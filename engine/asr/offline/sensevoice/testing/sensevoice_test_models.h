#pragma once

#include <filesystem>

namespace corvane::testing {

// The tiny SenseVoice folder that tools/engine/offline makes at build time: the front end, the
// fp16 and fp32 encoders compiled, the int8 encoder as a package with float16 logits, and an
// object vocab.json. Read-only: copy it before changing it.
std::filesystem::path senseVoiceTestModelsFolder();

}  // namespace corvane::testing
