#pragma once

#include <filesystem>

namespace larkspur::testing {

// The folder of the tiny Whisper-shaped ONNX models that tools/whisper/make_whisper_test_models.py
// makes at build time.
std::filesystem::path whisperTestModelsFolder();

}  // namespace larkspur::testing
