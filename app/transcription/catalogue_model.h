#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/transcription/corvane_engine.h"
#include "app/transcription/transcription_model.h"
#include "app/transcription/transcription_provider.h"

namespace sayl {

// One row of the model catalogue: what the user chooses from, plus whether its files are on
// disk. The catalogue names every model by `internalName`.
struct CatalogueModel {
  std::string displayName;
  std::string friendlyName;
  std::string internalName;
  TranscriptionProvider provider = TranscriptionProvider::corvane;
  std::string languageSupport;
  int accuracyStars = 0;
  int speedStars = 0;
  // A number, one space and "KB", "MB" or "GB".
  std::string storageSize;
  bool isLegacy = false;
  std::optional<std::string> whenToUse;
  std::optional<std::string> successor;
  std::optional<std::string> badge;
  // Run-time state, never read from or written to the document.
  bool isDownloaded = false;

  const std::string& id() const { return internalName; }
  TranscriptionModel transcriptionModel() const { return {internalName, provider}; }

  // The engine that runs a `corvane` model; none for other providers.
  std::optional<CorvaneEngine> corvaneEngine() const;

  friend bool operator==(const CatalogueModel&, const CatalogueModel&) = default;
};

// Decodes a whole catalogue document, a top-level array of records. All or nothing: any bad
// element fails the document and gives nothing.
std::optional<std::vector<CatalogueModel>> decodeCatalogue(std::string_view document);

// The document form of a catalogue; `isDownloaded` is never written.
std::string encodeCatalogue(const std::vector<CatalogueModel>& models);

}  // namespace sayl
