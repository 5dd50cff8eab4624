#include "app/transcription/corvane_engine.h"

namespace sayl {

std::filesystem::path parakeetFolderName(AsrModelVersion version) {
  switch (version) {
    case AsrModelVersion::v2:
      return "parakeet-tdt-0.6b-v2";
    case AsrModelVersion::v3:
      return "parakeet-tdt-0.6b-v3";
    case AsrModelVersion::redux:
      return "parakeet-redux";
    case AsrModelVersion::ultra:
      return "parakeet-ultra";
    case AsrModelVersion::phonon2:
      return "divive-2";
    case AsrModelVersion::tdtCtc110m:
      return "parakeet-tdt-ctc-110m";
    case AsrModelVersion::tdtJa:
      return "parakeet-ja";
  }
  return "parakeet-tdt-0.6b-v2";
}

std::filesystem::path corvaneModelsDirectory(const std::filesystem::path& applicationSupport) {
  return applicationSupport / "Corvane" / "Models";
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
