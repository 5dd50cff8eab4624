#pragma once

#include <QCoro/QCoroTask>

#include <filesystem>
#include <optional>

#include "app/dictation/transcription_result.h"
#include "app/transcription/transcription_model.h"

namespace sayl {

// The application's gateway to the speech packages, as the recording controller uses it: one
// model loaded at a time, and recordings transcribed with it. An actor: its operations run one
// at a time and resume their caller on its own thread.
class TranscriptionService {
 public:
  virtual ~TranscriptionService() = default;

  // Whether `model` (same internal name and provider) is loaded and ready.
  virtual bool hasLoadedModel(const TranscriptionModel& model) const = 0;

  // Makes `model` the loaded model; `whisperFolder` is the folder of a downloaded Whisper
  // model, none for the speech engine's models. Throws the load's error.
  virtual QCoro::Task<void> loadModel(TranscriptionModel model,
                                      std::optional<std::filesystem::path> whisperFolder) = 0;

  // Transcribes a recording file with the loaded model. Throws when none is loaded or the
  // engine fails.
  virtual QCoro::Task<TranscriptionResult> transcribeFile(std::filesystem::path recording) = 0;
};

}  // namespace sayl
