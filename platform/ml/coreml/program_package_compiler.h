#pragma once

#include <filesystem>

namespace platform::ml::coreml {

// Whether `package` is an ML Program package: its "Manifest.json" lists items and names the
// root model item, where our own packages hold a description of ONNX files.
bool isProgramPackage(const std::filesystem::path& package);

// Compiles an ML Program package (the root item's model file with its ML Program,
// and the weight files the program names beside it) into "Name.mlmodelc" inside a new private
// temporary folder: "model.mil", the weight files, the binary "coremldata.bin" with the model
// description, and "metadata.json" with each function's operation histogram. Returns the
// compiled folder's path. Throws MLModelError(io) for a package that is not one or names files
// outside itself, naming the model type for one that is not an ML Program, and
// MLModelError(customLayer) for control flow.
std::filesystem::path compileProgramPackage(const std::filesystem::path& package);

}  // namespace platform::ml::coreml
