#include "app/transcription/corvane_engine.h"

namespace sayl {

std::filesystem::path parakeetFolderName(AsrModelVersion version) {
  return std::filesystem::path(corvane::folderName(corvane::repo(version)));
}

std::filesystem::path corvaneEngineDirectory(const std::filesystem::path& modelsDirectory,
                                             CorvaneEngine engine) {
  using Kind = CorvaneEngine::Kind;
  switch (engine.kind) {
    case Kind::parakeetTdt:
      return modelsDirectory / parakeetFolderName(engine.version);
    case Kind::nemotronEnglish:
      return modelsDirectory / "nemotron-streaming" / "1120ms";
    case Kind::nemotronMultilingual:
      return modelsDirectory / "nemotron-multilingual" / "multilingual" / "2240ms";
    case Kind::parakeetUnified:
      return modelsDirectory / "parakeet-unified-en-0.6b";
    case Kind::cohere:
      return modelsDirectory / "cohere-transcribe" / "q8";
  }
  return modelsDirectory;
}

}  // namespace sayl
