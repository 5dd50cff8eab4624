#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/models/repo.h"
#include "platform/net/testing/test_hub.h"

// The tiny models of tools/engine/luxtts, made at build time, and the prompt clips the tests
// speak with espeak-ng.
namespace corvane::luxtts_test_models {

inline std::filesystem::path tinyModels() { return LUXTTS_TEST_MODELS; }

// A copy of the tiny repository in models/luxtts; returns that folder.
inline std::filesystem::path copyTinyRepository(const std::filesystem::path& models) {
  const std::filesystem::path repo = models / "luxtts";
  std::filesystem::create_directories(models);
  std::filesystem::copy(tinyModels(), repo, std::filesystem::copy_options::recursive);
  std::filesystem::remove(repo / ".made");
  return repo;
}

// Every file of the tiny repository, served by `hub` under the engine's repository.
inline void publishTinyRepository(platform::net::testing::TestHub& hub) {
  const std::filesystem::path root = tinyModels();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().filename() == ".made") continue;
    std::ifstream stream(entry.path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    hub.addFile(repoId(Repo::luxtts), "main",
                std::filesystem::relative(entry.path(), root).generic_string(), std::move(content));
  }
}

// A WAV of `text` spoken by espeak-ng at its own rate; false when espeak-ng is missing.
inline bool speakPrompt(const std::string& text, const std::filesystem::path& wav) {
  const std::string command =
      "espeak-ng -v en-us -s 170 -w '" + wav.string() + "' '" + text + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 && std::filesystem::exists(wav);
}

}  // namespace corvane::luxtts_test_models
