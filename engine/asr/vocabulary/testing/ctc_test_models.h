#pragma once

#include <filesystem>

namespace corvane::testing {

// The root of the tiny CTC model folders that tools/engine/vocabulary makes at build time:
// "logits" and "probabilities", each a model folder whose pieces are "▁" (0) and the letters a to
// z (1 to 26), the blank 27; a frame is 1276 samples and the sample at its start names its
// piece. Read-only.
std::filesystem::path ctcTestModelsRoot();

}  // namespace corvane::testing
