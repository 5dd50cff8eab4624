#pragma once

#include <filesystem>
#include <memory>

#include "platform/ml/model_engine.h"

namespace platform::ml::coreml {

// Whether a compiled model folder holds a compiled ML Program (a binary "coremldata.bin")
// rather than our own ONNX description (JSON there).
bool isCompiledProgramFolder(const std::filesystem::path& folder);

// Loads one function of a compiled ML Program folder ("coremldata.bin", "metadata.json",
// "model.mil", "weights/"): the program is translated to an ONNX graph that runs on ONNX
// Runtime on the CPU, its weights read in place from the mapped weight files. Throws
// MLModelError: `customLayer` naming the first operation this runtime lacks, `io` for a folder
// that is not such a model or does not hold together, `generic` for a function name the model
// does not have.
std::unique_ptr<ModelEngine> loadProgramModelEngine(const std::filesystem::path& folder,
                                                    const MLModelConfiguration& configuration);

}  // namespace platform::ml::coreml
