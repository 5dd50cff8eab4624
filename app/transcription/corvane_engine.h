#pragma once

#include <filesystem>
#include <optional>

#include "engine/asr/parakeet/asr_model_version.h"

namespace sayl {

// Parakeet TDT model versions a catalogue model can name: the speech engine's own.
using AsrModelVersion = corvane::AsrModelVersion;

// Which engine of the speech engine runs a `corvane` catalogue model.
struct CorvaneEngine {
  enum class Kind { parakeetTdt, nemotronEnglish, nemotronMultilingual, parakeetUnified, cohere };

  Kind kind = Kind::parakeetTdt;
  // Meaningful for parakeetTdt only.
  AsrModelVersion version = AsrModelVersion::v2;

  static CorvaneEngine parakeetTdt(AsrModelVersion version) { return {Kind::parakeetTdt, version}; }
  static CorvaneEngine of(Kind kind) { return {kind, AsrModelVersion::v2}; }

  // Streaming engines type while the user speaks; the others transcribe whole recordings.
  bool isLive() const {
    return kind == Kind::nemotronEnglish || kind == Kind::nemotronMultilingual ||
           kind == Kind::parakeetUnified;
  }

  friend bool operator==(const CorvaneEngine& a, const CorvaneEngine& b) {
    return a.kind == b.kind && (a.kind != Kind::parakeetTdt || a.version == b.version);
  }
};

// The folder of a Parakeet TDT version's repository, below the speech engine's models folder.
std::filesystem::path parakeetFolderName(AsrModelVersion version);

// The folder holding one engine's model files, below `modelsDirectory`. Creates nothing.
std::filesystem::path corvaneEngineDirectory(const std::filesystem::path& modelsDirectory,
                                             CorvaneEngine engine);

}  // namespace sayl
