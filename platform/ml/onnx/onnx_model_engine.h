#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ml/compiled_model_manifest.h"
#include "platform/ml/model_engine.h"

namespace platform::ml::onnx {

// Loads one function of a compiled model folder ("coremldata.bin" and its ONNX files) into an
// ONNX Runtime session on the CPU. Throws MLModelError: `io` for a folder that is not a compiled
// model or a file that is not ONNX, `customLayer` for operators the runtime does not know,
// `generic` for anything else the runtime refuses.
std::unique_ptr<ModelEngine> loadOnnxModelEngine(const std::filesystem::path& folder,
                                                 const MLModelConfiguration& configuration);

// Loads one function given as the bytes of an ONNX model, described by `function` and
// `metadata`. External data resolves against `externalDataFolder`; `keepAlive` holds what the
// graph's weights point into (a mapped weight file, widened weights) and goes after the session.
std::unique_ptr<ModelEngine> loadOnnxGraphEngine(std::string_view bytes,
                                                 const std::filesystem::path& externalDataFolder,
                                                 const CompiledModelManifest::Function& function,
                                                 MLModelMetadata metadata,
                                                 const std::string& origin,
                                                 std::shared_ptr<const void> keepAlive);

}  // namespace platform::ml::onnx
