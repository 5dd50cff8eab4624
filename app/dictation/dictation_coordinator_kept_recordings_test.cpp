#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/testing/pipeline_fixture.h"

namespace sayl {
namespace {

class KeptRecordingsTest : public testing::PipelineFixture {
 protected:
  static unsigned mode(const std::filesystem::path& file) {
    struct stat status {};
    ::stat(file.c_str(), &status);
    return status.st_mode & 0777;
  }
  std::vector<std::filesystem::path> unfinishedFiles() const {
    std::vector<std::filesystem::path> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(unfinishedFolder(), ignored))
      files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    return files;
  }

  // Where the note kept beside a recording kept for diagnosis lies; the folder holds just the two.
  std::filesystem::path keptNoteFor(const std::filesystem::path& recording) const {
    auto noteName = recording.filename();
    noteName.replace_extension(".txt");
    EXPECT_EQ(unfinishedFiles(),
              (std::vector<std::filesystem::path>{noteName, recording.filename()}));
    return unfinishedFolder() / noteName;
  }
};

TEST_F(KeptRecordingsTest, WithoutRecentDictationsNothingIsCopiedOrRecorded) {
  const auto recording = dictate();

  EXPECT_FALSE(exists(recentFolder()));
  coordinator->recordDictationOutcome(recording.file, "Pasted", "x", std::nullopt);
  EXPECT_FALSE(exists(recentFolder()));
}

TEST_F(KeptRecordingsTest, ARecentDictationRecordsItsFactsAndOutcome) {
  keepRecentDictations = true;
  models.selection.selected->displayName = "Parakeet TDT v2";
  models.selection.selected->friendlyName = "Fast English";
  models.selection.friendlyNames = true;
  recorder->interruptions = {"1.5s"};
  service->result = TranscriptionResult{"hello world", {}, "en"};

  const auto recording = dictate(2);

  ASSERT_TRUE(exists(recentFolder() / recording.file.filename()));
  const auto details = recentDetails(recording.file);
  ASSERT_TRUE(details.has_value());
  EXPECT_NEAR(details->duration, 2, 1e-6);
  EXPECT_FLOAT_EQ(details->peakRMS, recorder->peakRMS);
  EXPECT_EQ(details->voicedSeconds, recorder->voicedSeconds);
  EXPECT_EQ(details->inputDevice, "USB Mic");
  EXPECT_EQ(details->targetApp, "editor");
  EXPECT_EQ(details->captureRestarts, std::vector<std::string>{"1.5s"});
  EXPECT_EQ(details->outcome, "Pasted");
  EXPECT_EQ(details->engineText, "hello world");
  EXPECT_EQ(details->sentText, cleanup.cleanTranscript("hello world", "en"));
  EXPECT_EQ(details->model, "Fast English");
}

TEST_F(KeptRecordingsTest, ATargetThatIsNotRunningIsNamedByItsProcessID) {
  keepRecentDictations = true;
  const auto recording = record();
  process(recording, std::nullopt, 77);

  EXPECT_EQ(recentDetails(recording.file)->targetApp, "pid 77");
}

TEST_F(KeptRecordingsTest, ALaterOutcomeReplacesTheEarlierOneAndKeepsEverythingElse) {
  keepRecentDictations = true;
  paste.outcome = PasteOutcome::notDelivered;

  const auto recording = dictate();

  const auto details = recentDetails(recording.file);
  EXPECT_EQ(details->outcome, "Paste failed");
  EXPECT_EQ(details->sentText, cleanup.cleanTranscript("hello world", "en"));
  EXPECT_EQ(details->engineText, "hello world");
  EXPECT_EQ(details->inputDevice, "USB Mic");
}

TEST_F(KeptRecordingsTest, AnUnreadableSidecarStartsAFreshRecord) {
  keepRecentDictations = true;
  const auto recording = record();
  coordinator->saveRecentDictation(recording.file, std::nullopt, 2);
  std::ofstream(recentDictationSidecar(recentFolder() / recording.file.filename())) << "{broken";

  coordinator->recordDictationOutcome(recording.file, "Pasted", std::nullopt, std::nullopt);

  RecentDictationDetails expected;
  expected.outcome = "Pasted";
  EXPECT_EQ(recentDetails(recording.file), expected);
}

TEST_F(KeptRecordingsTest, ADeliveredDictationWithoutTroubleLeavesNoFile) {
  const auto recording = dictate();

  EXPECT_FALSE(exists(recording.file));
  EXPECT_TRUE(unfinishedFiles().empty());
  EXPECT_FALSE(loggedContaining("Recording kept"));
}

TEST_F(KeptRecordingsTest, LiveTextThatStoppedMidSpeechKeepsTheRecordingWithANote) {
  models.selection.selected->displayName = "Parakeet TDT v2";
  const auto recording = record(2);
  coordinator->setFinishedLiveGaps({LiveGap{1.24, 3.5, 2.0}});

  coordinator->keepRecordingForDiagnosis(
      recording.file, "hello world",
      TranscriptionModel{"parakeet-tdt-0.6b-v2", TranscriptionProvider::corvane});

  const auto notePath = keptNoteFor(recording.file);
  const auto note = platform::files::readWholeFile(notePath);
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note->substr(0, note->find('\n')),
            "Live text stopped mid-speech at 1.2\u20133.5 s (2.0 s of speech produced no text)");
  EXPECT_NE(note->find("\n\nModel: Parakeet TDT v2 (parakeet-tdt-0.6b-v2)\nRecorded: "),
            std::string::npos);
  EXPECT_TRUE(note->ends_with("\n\nTranscript:\nhello world\n"));
  EXPECT_EQ(mode(notePath), 0600u);
  EXPECT_TRUE(coordinator->finishedLiveGaps().empty());
}

TEST_F(KeptRecordingsTest, GapsAndRestartsGiveTwoReasons) {
  recorder->interruptions = {"0.8s"};
  const auto recording = record(2);
  coordinator->setFinishedLiveGaps({LiveGap{1, 2, 1}});

  coordinator->keepRecordingForDiagnosis(recording.file, "text", TranscriptionModel{"m"});

  EXPECT_TRUE(
      logged("Recording kept for diagnosis (Live text stopped mid-speech at 1.0\u20132.0 s "
             "(1.0 s of speech produced no text) | Microphone restarted at 0.8s): " +
             recording.file.filename().string()));
}

// A full disk stops the file, not the microphone: the note says so and blames no restart.
TEST_F(KeptRecordingsTest, ARecordingCutShortByAFullDiskIsKeptWithANoteSayingSo) {
  recorder->writeFailure = "1.2 s: disk full";
  const auto recording = dictate();

  const auto notePath = keptNoteFor(recording.file);
  const auto note = platform::files::readWholeFile(notePath);
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note->substr(0, note->find("\n\n")),
            "Recording stopped being saved at 1.2 s: disk full");
  EXPECT_TRUE(
      logged("Recording kept for diagnosis (Recording stopped being saved at 1.2 s: disk "
             "full): " +
             recording.file.filename().string()));
}

TEST_F(KeptRecordingsTest, RejectedRecordingsReplaceOneAnotherInThePrivateSlot) {
  keepRecentDictations = true;
  const auto first = record();
  coordinator->saveRecentDictation(first.file, std::nullopt, 2);
  coordinator->keepRecording(first.file, "cancelled", false);
  const auto second = record(1.5);
  const auto secondSize = std::filesystem::file_size(second.file);
  coordinator->keepRecording(second.file, "speech gate rejected", false);

  EXPECT_EQ(recentDetails(first.file)->outcome, "Not delivered: cancelled");
  EXPECT_FALSE(exists(first.file));
  EXPECT_FALSE(exists(second.file));
  EXPECT_EQ(std::filesystem::file_size(lastRejected()), secondSize);
  EXPECT_EQ(mode(lastRejected()), 0600u);
  const std::string slot = lastRejected().string();
  EXPECT_TRUE(logged("Recording kept (speech gate rejected) at " + slot));
}

TEST_F(KeptRecordingsTest, AnUnfinishedRecordingGoesToTheUnfinishedFolder) {
  const auto recording = record(2);

  coordinator->keepRecording(recording.file, "transcription failed", true);

  EXPECT_EQ(unfinishedFiles(), std::vector<std::filesystem::path>{recording.file.filename()});
  EXPECT_TRUE(logged("Recording kept (transcription failed) in Unfinished Recordings: " +
                     recording.file.filename().string()));
}

TEST_F(KeptRecordingsTest, AnAbandonedRecordingUnderASecondIsNotRescued) {
  const auto recording = record(0.5);

  coordinator->keepForRescue(recording.file, "processing timed out", 0.5);

  EXPECT_TRUE(logged("Recording not kept (processing timed out): under a second of audio"));
  EXPECT_FALSE(coordinator->rescueTask().has_value());
  EXPECT_FALSE(exists(recording.file));
}

}  // namespace
}  // namespace sayl
