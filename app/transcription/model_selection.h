#pragma once

#include <QCoro/QCoroTask>

#include <filesystem>
#include <optional>
#include <string>

#include "app/transcription/transcription_model.h"

namespace sayl {

// The catalogue entry of the selected model, with what the recording controller reads of it.
struct SelectedModel {
  TranscriptionModel model;
  // The names shown when friendly names are off and on.
  std::string displayName;
  std::string friendlyName;
  // The model's files are complete on disk.
  bool isDownloaded = false;

  friend bool operator==(const SelectedModel&, const SelectedModel&) = default;
};

// The model manager as the recording controller reads it: the user's selection and the
// catalogue behind it. Main thread.
class ModelSelection {
 public:
  virtual ~ModelSelection() = default;

  virtual std::optional<SelectedModel> selectedModel() const = 0;
  // Whether the user interface names models by their friendly names.
  virtual bool showFriendlyNames() const = 0;
  // Loads the catalogue when it is empty and refreshes every model's downloaded state.
  virtual QCoro::Task<void> loadCatalogue() = 0;
  // The folder of a downloaded Whisper model, by internal name.
  virtual std::optional<std::filesystem::path> whisperModelFolder(
      const std::string& internalName) const = 0;
};

}  // namespace sayl
