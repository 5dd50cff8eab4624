#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "engine/models/repo.h"
#include "engine/tts/paradee/paradee_variant.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"

// The tiny Paradee repository and English G2P models of tools/engine, made at build time, and a
// synthesis cache folder of the test's own.
namespace corvane::paradee_testing {

inline std::filesystem::path tinyModels() { return PARADEE_TEST_MODELS; }

// Both variant folders served by `hub` under the engine's repository.
inline void publishTinyRepository(platform::net::testing::TestHub& hub) {
  const std::filesystem::path root = tinyModels() / "repository";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream stream(entry.path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    hub.addFile(repoId(Repo::paradeeInt8), "main",
                std::filesystem::relative(entry.path(), root).generic_string(), std::move(content));
  }
}

// A copy of the variant's folder where the store looks for it below `models`; returns it.
inline std::filesystem::path copyTinyVariant(const std::filesystem::path& models,
                                             ParadeeVariant variant) {
  const std::filesystem::path folder =
      models / std::string(folderName(ParadeeVariants::repo(variant)));
  std::filesystem::create_directories(folder.parent_path());
  std::filesystem::copy(
      tinyModels() / "repository" / std::string(ParadeeVariants::rawValue(variant)), folder,
      std::filesystem::copy_options::recursive);
  return folder;
}

// XDG_CACHE_HOME points into a temporary folder while alive, so the synthesis cache (the shared
// lexicon, the G2P models, the default models folder) is the test's own.
class ScopedSynthesisCache {
 public:
  ScopedSynthesisCache() {
    if (const char* previous = ::getenv("XDG_CACHE_HOME")) previous_ = previous;
    ::setenv("XDG_CACHE_HOME", folder_.path().c_str(), 1);
  }
  ~ScopedSynthesisCache() {
    if (previous_) {
      ::setenv("XDG_CACHE_HOME", previous_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CACHE_HOME");
    }
  }
  ScopedSynthesisCache(const ScopedSynthesisCache&) = delete;
  ScopedSynthesisCache& operator=(const ScopedSynthesisCache&) = delete;

  std::filesystem::path corvane() const { return folder_ / "corvane"; }
  std::filesystem::path kokoro() const { return corvane() / "Models" / "kokoro"; }

  // The tiny English G2P models, which spell a word as its letters.
  void installG2P() const {
    std::filesystem::create_directories(kokoro());
    const std::filesystem::path source = tinyModels() / "g2p" / "float32" / "Models" / "kokoro";
    for (const char* name : {"G2PEncoder.mlmodelc", "G2PDecoder.mlmodelc", "g2p_vocab.json"}) {
      std::filesystem::copy(source / name, kokoro() / name,
                            std::filesystem::copy_options::recursive |
                                std::filesystem::copy_options::overwrite_existing);
    }
  }
  void writeLexicon(const std::string& json) const {
    std::filesystem::create_directories(kokoro());
    std::ofstream(kokoro() / "us_lexicon_cache.json") << json;
  }

 private:
  platform::testing::TemporaryFolder folder_;
  std::optional<std::string> previous_;
};

}  // namespace corvane::paradee_testing
