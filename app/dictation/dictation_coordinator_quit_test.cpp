#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/testing/pipeline_fixture.h"

namespace sayl {
namespace {

class QuitTest : public testing::PipelineFixture {};

// The quit comes while the dictation is transcribed: its transcript reaches History, and no
// window is pasted into while the application ends.
TEST_F(QuitTest, ATranscriptTheQuitKeepsFromPastingIsSavedInHistory) {
  service->result = TranscriptionResult{"kept at quit", {}, "en"};
  service->transcriptionGate.emplace();
  dictate();
  coordinator->beginQuit();
  EXPECT_TRUE(coordinator->hasWorkInHand());

  service->transcriptionGate->trySet();
  platform::async::testing::settle();

  EXPECT_TRUE(paste.pastes.empty());
  EXPECT_EQ(historyTexts(), std::vector<std::string>{"kept at quit"});
  EXPECT_FALSE(coordinator->hasWorkInHand());
}

// The quit could not wait for the transcription, cancelling it or, past that limit too, ending
// the coordinator's waits: the recording is offered at the next launch.
class QuitCutTest : public QuitTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QuitCutTest, ADictationTheQuitCutsOffKeepsItsRecordingUnfinished) {
  service->transcriptionGate.emplace();
  const auto recording = dictate();
  coordinator->beginQuit();
  if (GetParam()) {
    coordinator->endWaits();
  } else {
    coordinator->cancelWorkForQuit();
  }
  service->transcriptionGate->trySet();
  platform::async::testing::settle();

  EXPECT_TRUE(paste.pastes.empty());
  EXPECT_TRUE(exists(unfinishedFolder() / recording.file.filename()));
  EXPECT_FALSE(coordinator->hasWorkInHand());
}

INSTANTIATE_TEST_SUITE_P(Cuts, QuitCutTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& row) {
                           return std::string(row.param ? "TheEndOfItsWaits" : "TheCancel");
                         });

// A recording that runs with no release on its way when the quit comes is the user's words too.
TEST_F(QuitTest, ARecordingRunningAtTheQuitIsKeptUnfinished) {
  start();
  ASSERT_TRUE(controller->isRecording());
  coordinator->beginQuit();
  platform::async::testing::settle();

  EXPECT_FALSE(controller->isRecording());
  ASSERT_EQ(recorder->files.size(), 1u);
  EXPECT_TRUE(exists(unfinishedFolder() / recorder->files[0].filename()));
  EXPECT_FALSE(coordinator->hasWorkInHand());
}

// The application's end reaches the coordinator's waits while a paste is still on its way: the
// words are in History, and the recording goes with them.
TEST_F(QuitTest, APasteTheEndCutsOffLeavesTheTranscriptInHistory) {
  service->result = TranscriptionResult{"cut off at the paste", {}, "en"};
  paste.gate.emplace();
  const auto recording = dictate();
  ASSERT_EQ(paste.pastes.size(), 1u);

  coordinator->endWaits();

  EXPECT_FALSE(coordinator->processingTask());
  EXPECT_EQ(historyTexts(), std::vector<std::string>{"cut off at the paste"});
  EXPECT_FALSE(exists(recording.file));
  EXPECT_FALSE(coordinator->hasWorkInHand());
  // The paste, answered late, reaches no one and ends.
  paste.gate->trySet();
  platform::async::testing::settle();
}

TEST_F(QuitTest, NoDictationStartsOnceTheApplicationQuits) {
  coordinator->beginQuit();
  coordinator->handleDictationEvent(DictationEvent::start);
  platform::async::testing::settle();

  EXPECT_EQ(recorder->starts, 0);
  EXPECT_TRUE(logged("Hot key ignored: the application is quitting"));
}

}  // namespace
}  // namespace sayl
