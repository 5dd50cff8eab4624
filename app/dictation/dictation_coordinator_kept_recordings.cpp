#include <chrono>
#include <string>
#include <system_error>
#include <vector>

#include "app/dictation/diagnosis_note.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/dictation_model_source.h"
#include "app/dictation/last_rejected_recording.h"
#include "app/recording/recent_dictation_details.h"
#include "app/recording/recent_dictations.h"
#include "app/recording/recording_controller.h"
#include "app/recording/unfinished_recordings.h"
#include "app/transcription/live_voice_gating.h"
#include "platform/desktop/workspace.h"
#include "platform/files/atomic_file.h"
#include "platform/files/path_exists.h"
#include "platform/files/private_files.h"
#include "platform/files/read_file.h"
#include "platform/log/logger.h"
#include "platform/text/joined.h"

namespace sayl {

std::filesystem::path DictationCoordinator::recentFolder() const {
  return RecentDictations::folderURL(platform_.applicationSupport);
}

std::filesystem::path DictationCoordinator::unfinishedFolder() const {
  return UnfinishedRecordings::folderURL(platform_.applicationSupport);
}

std::string DictationCoordinator::displayedModelName(const TranscriptionModel& model) const {
  const auto selected = modelManager_.selectedModel();
  if (!selected || selected->model != model) return model.internalName;
  return modelManager_.showFriendlyNames() ? selected->friendlyName : selected->displayName;
}

void DictationCoordinator::saveRecentDictation(const std::filesystem::path& recording,
                                               std::optional<ProcessID> targetPID,
                                               double duration) {
  if (!platform_.recentDictationsEnabled || !platform_.recentDictationsEnabled()) return;
  RecentDictationDetails details;
  details.duration = duration;
  details.peakRMS = recordingController_.lastRecordingPeakRMS();
  details.voicedSeconds = recordingController_.lastRecordingVoicedSeconds();
  details.inputDevice = recordingController_.lastRecordingInput();
  details.captureRestarts = recordingController_.lastRecordingCaptureInterruptions();
  if (targetPID) {
    const auto application = platform_.workspace.runningApplication(*targetPID);
    details.targetApp = application && !application->identifier.empty()
                            ? application->identifier
                            : "pid " + std::to_string(*targetPID);
  }
  RecentDictations::save(recording, details, recentFolder());
}

void DictationCoordinator::recordDictationOutcome(const std::filesystem::path& recording,
                                                  const std::string& outcome,
                                                  const std::optional<std::string>& sentText,
                                                  const std::optional<TranscriptionModel>& model) {
  const auto copy = recentFolder() / recording.filename();
  if (!platform::files::pathExists(copy)) return;

  RecentDictationDetails details;
  if (const auto stored = platform::files::readWholeFile(recentDictationSidecar(copy))) {
    if (auto decoded = decodeRecentDictationDetails(*stored)) details = std::move(*decoded);
  }
  details.outcome = outcome;
  if (!finishedLiveGaps_.empty()) {
    details.liveGaps.clear();
    for (const auto& gap : finishedLiveGaps_) details.liveGaps.push_back(formatLiveGap(gap));
  }
  if (finishedEngineText_) details.engineText = finishedEngineText_;
  if (sentText) details.sentText = sentText;
  if (model) details.model = displayedModelName(*model);
  RecentDictations::writeDetails(details, copy);
}

void DictationCoordinator::keepRecordingForDiagnosis(const std::filesystem::path& recording,
                                                     const std::string& text,
                                                     const TranscriptionModel& model) {
  if (keepRecordingIfDiagnosed(recording, text, model)) return;
  std::error_code ignored;
  std::filesystem::remove(recording, ignored);
}

bool DictationCoordinator::keepRecordingIfDiagnosed(const std::filesystem::path& recording,
                                                    const std::string& text,
                                                    const TranscriptionModel& model) {
  const std::vector<LiveGap> gaps = finishedLiveGaps_;
  setFinishedLiveGaps({});
  const std::vector<std::string> restarts =
      recordingController_.lastRecordingCaptureInterruptions();
  const std::optional<std::string> writeFailure = recordingController_.lastRecordingWriteFailure();
  if (gaps.empty() && restarts.empty() && !writeFailure) return false;

  const DiagnosisNote note{
      .reasons = diagnosisReasons(gaps, restarts, writeFailure),
      .modelName = displayedModelName(model),
      .internalName = model.internalName,
      .recordedAt = formatRecordedAt(std::chrono::system_clock::now()),
      .transcript = text,
  };
  const auto kept = UnfinishedRecordings::keep(recording, unfinishedFolder());
  if (!kept) return false;
  auto notePath = *kept;
  notePath.replace_extension(".txt");
  try {
    platform::files::writeFileAtomically(notePath, note.text());
    // The note holds the transcript: as private as the recording beside it.
    platform::files::makeFilePrivate(notePath);
  } catch (const platform::files::FileError&) {
    // The recording is kept all the same; the note only explains it.
  }
  const std::string reasons = platform::text::joined(note.reasons, " | ");
  const std::string name = kept->filename().string();
  log().notice("Recording kept for diagnosis (%{public}s): %{public}s", reasons, name);
  return true;
}

void DictationCoordinator::keepRecording(const std::filesystem::path& recording,
                                         const std::string& reason, bool keepUnfinished) {
  recordDictationOutcome(recording, "Not delivered: " + reason, std::nullopt, std::nullopt);
  if (!platform::files::pathExists(recording)) return;
  if (keepUnfinished) {
    if (const auto kept = UnfinishedRecordings::keep(recording, unfinishedFolder())) {
      const std::string name = kept->filename().string();
      log().notice("Recording kept (%{public}s) in Unfinished Recordings: %{public}s", reason,
                   name);
      return;
    }
  }
  if (!moveToLastRejectedSlot(recording, platform_.temporaryFolder)) return;
  const auto slot = lastRejectedRecordingURL(platform_.temporaryFolder);
  platform::files::makeFilePrivate(slot);
  const std::string path = slot.string();
  log().notice("Recording kept (%{public}s) at %{public}s", reason, path);
}

}  // namespace sayl
