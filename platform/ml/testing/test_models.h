#pragma once

#include <filesystem>

namespace platform::ml::testing {

// The folder of the ONNX test models that tools/ml/make_test_models.py makes at build time.
std::filesystem::path testModelsFolder();

}  // namespace platform::ml::testing
