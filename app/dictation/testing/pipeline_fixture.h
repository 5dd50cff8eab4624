#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/common/testing/finished_task.h"
#include "app/dictation/testing/coordinator_fixture.h"
#include "app/history/history_context.h"
#include "app/history/transcription_entry.h"
#include "app/recording/recent_dictation_details.h"
#include "app/recording/recent_dictations.h"
#include "app/recording/unfinished_recordings.h"
#include "platform/files/read_file.h"

namespace sayl::testing {

// A started coordinator whose speech gate accepts, with helpers that hand it recordings the way
// a hot-key stop does: a claim in the ledger, the processing claim, the indicator and the
// processing task.
class PipelineFixture : public CoordinatorFixture {
 protected:
  void SetUp() override {
    CoordinatorFixture::SetUp();
    makeCoordinator();
    service->speech = SpeechDetection{0.9f, 10, 20};
  }

  // Work still held at a gate ends while the coordinator exists, so nothing is left suspended.
  void TearDown() override {
    for (auto* gate : {&service->loadGate, &service->speechGate, &service->transcriptionGate}) {
      if (*gate) (*gate)->trySet();
    }
    platform::async::testing::settle();
    CoordinatorFixture::TearDown();
  }

  // A recording made through the recording controller, so its statistics are the last
  // recording's: `seconds` long, with the fake recorder's level unless a test set another.
  RecordingController::StoppedRecording record(double seconds = 2) {
    recorder->recordingBytes = static_cast<std::size_t>(seconds * 64000);
    start();
    after(seconds);
    return *valueOf(stop());
  }

  // Hands a stopped recording to the pipeline as the stop routine does and lets it run as far as
  // it can without time passing.
  WorkLedger::ClaimID process(
      const RecordingController::StoppedRecording& recording,
      std::optional<SecondsRange> window = std::nullopt,
      std::optional<DictationCoordinator::ProcessID> target = frontmostPid) {
    const auto claim = coordinator->ledger().claim(WorkLedger::Work::dictation);
    coordinator->setProcessingClaim(claim);
    coordinator->setIndicatorStatus(DictationIndicatorStatus::transcribing);
    auto* self = coordinator.get();
    coordinator->setProcessingTask(DictationCoordinator::Task::start(
        [self, claim, recording, window, target](std::stop_token cancelled) {
          return self->processRecording(claim, recording.file, recording.duration, window, target,
                                        cancelled);
        }));
    platform::async::testing::settle();
    return claim;
  }

  // Records and processes one dictation of `seconds`.
  RecordingController::StoppedRecording dictate(double seconds = 2) {
    const auto recording = record(seconds);
    process(recording);
    return recording;
  }

  std::vector<std::string> historyTexts() {
    std::vector<std::string> texts;
    for (const auto& entry : container->mainContext().fetchAll()) texts.push_back(entry->text());
    return texts;
  }
  std::vector<TranscriptionEntryValues> historyEntries() {
    std::vector<TranscriptionEntryValues> entries;
    for (const auto& entry : container->mainContext().fetchAll())
      entries.push_back(entry->values());
    return entries;
  }

  std::filesystem::path unfinishedFolder() const {
    return UnfinishedRecordings::folderURL(applicationSupport());
  }
  std::filesystem::path recentFolder() const {
    return RecentDictations::folderURL(applicationSupport());
  }
  std::filesystem::path lastRejected() const {
    return temporaryFolder() / "sayl-last-rejected.wav";
  }
  std::optional<RecentDictationDetails> recentDetails(const std::filesystem::path& recording) {
    const auto stored = platform::files::readWholeFile(
        recentDictationSidecar(recentFolder() / recording.filename()));
    if (!stored) return std::nullopt;
    return decodeRecentDictationDetails(*stored);
  }
  static bool exists(const std::filesystem::path& file) {
    std::error_code ignored;
    return std::filesystem::exists(file, ignored);
  }

  bool loggedContaining(const std::string& fragment) const {
    for (const auto& record : logs.records()) {
      if (record.message.find(fragment) != std::string::npos) return true;
    }
    return false;
  }
};

}  // namespace sayl::testing
