#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/net/testing/test_hub.h"

namespace corvane::testing {

inline constexpr const char* kInflectRepo = "CorvaneLabs/inflect-v2-coreml";

// Publishes every file the tiny-model maker wrote below `made`/inflect-v2-coreml on the hub,
// at the paths the hub repository holds them ("micro/encoder.mlmodelc/model.onnx", ...).
inline void publishInflectRepository(platform::net::testing::TestHub& hub,
                                     const std::filesystem::path& made) {
  const std::filesystem::path root = made / "inflect-v2-coreml";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    hub.addFile(kInflectRepo, "main", entry.path().lexically_relative(root).generic_string(),
                {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  }
}

}  // namespace corvane::testing
