#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/models/repo.h"
#include "platform/net/testing/test_hub.h"

// The tiny NeuTTS-2E repositories of tools/engine/neutts, made at build time, and the
// references of its Python scripts.
namespace corvane::neutts_test_files {

// "neutts-2e" (float32 caches and outputs) or "neutts-2e-half" (float16).
inline std::filesystem::path tinyRepository(const std::string& name = "neutts-2e") {
  return std::filesystem::path(NEUTTS_TEST_MODELS) / name;
}

inline std::filesystem::path reference(const std::string& name) {
  return std::filesystem::path(NEUTTS_TEST_MODELS) / "references" / name;
}

inline std::string readText(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

inline void writeText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Every file of a tiny repository, served by `hub` as the engine's repository.
inline void publish(platform::net::testing::TestHub& hub, const std::string& name = "neutts-2e") {
  const std::filesystem::path root = tinyRepository(name);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    hub.addFile(repoId(Repo::neuTts), "main",
                std::filesystem::relative(entry.path(), root).generic_string(),
                readText(entry.path()));
  }
}

// A copy of a tiny repository as `models`/neutts-2e.
inline std::filesystem::path copyInto(const std::filesystem::path& models,
                                      const std::string& name = "neutts-2e") {
  const std::filesystem::path repo = models / "neutts-2e";
  std::filesystem::create_directories(models);
  std::filesystem::copy(tinyRepository(name), repo, std::filesystem::copy_options::recursive);
  return repo;
}

}  // namespace corvane::neutts_test_files
