#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ml/compiled_model_manifest.h"

namespace platform::ml::coreml {

// Decodes the ModelDescription message a compiled ML Program's "coremldata.bin" holds (and a
// package's model file carries): each function's inputs, outputs and states, the
// default function and the model's metadata. Nothing when the message describes no feature at
// all. Throws MLModelError(io) for bytes that are not such a message or for features that are
// not multi-arrays.
std::optional<CompiledModelManifest> decodeModelDescription(std::string_view bytes,
                                                            const std::string& origin);

}  // namespace platform::ml::coreml
