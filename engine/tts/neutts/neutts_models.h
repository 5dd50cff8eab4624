#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "engine/models/download_progress.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

class NeuTtsBpeTokenizer;

// The loaded NeuTTS-2E engine: the three models, the tokenizer and the repository folder that
// holds the speaker references. Copies share the loaded parts, which are read-only.
struct NeuTtsModels {
  std::shared_ptr<platform::ml::MLModel> prefill;
  std::shared_ptr<platform::ml::MLModel> decode;
  std::shared_ptr<platform::ml::MLModel> codec;
  std::shared_ptr<const NeuTtsBpeTokenizer> tokenizer;
  std::filesystem::path repoDir;

  // Finds the repository below `cacheDirectory` (absent: defaultModelsDirectory()), downloads
  // it and the speaker references when anything is missing or left incomplete by an
  // interrupted download, then loads the models and the tokenizer. Throws the folder's,
  // downloads', fetches', model loads' and tokenizer's errors unchanged, and
  // platform::CancellationError when `stop` is requested during a download.
  static NeuTtsModels downloadAndLoad(const std::optional<std::filesystem::path>& cacheDirectory,
                                      const ProgressHandler& progressHandler,
                                      std::stop_token stop = {});

  // The synthesis cache's "Models" folder, created when missing.
  static std::filesystem::path defaultModelsDirectory();

  // Fetches each speaker reference missing from repoDir/samples, or present but unreadable,
  // through the engine's downloader. A fetched file is kept only when it decodes as a speaker
  // reference: an HTML page, an empty or cut body fails, so nothing unusable is ever taken for
  // a cached file.
  static void ensureSpeakerSamples(const std::filesystem::path& repoDir, std::stop_token stop = {});

  // What must be in the repository folder before it loads: the model folders, "tokenizer.json"
  // and "samples/<speaker>.json" for every speaker.
  static std::set<std::string> requiredFiles();
};

}  // namespace corvane
