#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::ml {

// The files inside a compiled model folder that loading reads, relative to it, "coremldata.bin"
// first. Its first byte tells the two forms apart: a compiled ML Program also needs "model.mil",
// "metadata.json" and every weight file the program names; one of our own folders needs the
// ONNX file of each function its description lists. A description or program that cannot be
// read adds nothing: loading reports what is wrong with it.
std::vector<std::string> compiledModelFiles(const std::filesystem::path& folder);

// The first of compiledModelFiles(folder) that is not a regular file, if any.
std::optional<std::string> missingCompiledModelFile(const std::filesystem::path& folder);

}  // namespace platform::ml
