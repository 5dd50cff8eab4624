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

// The quit could not wait for the transcription: the recording is offered at the next launch.
TEST_F(QuitTest, ADictationTheQuitCancelsKeepsItsRecordingUnfinished) {
  service->transcriptionGate.emplace();
  const auto recording = dictate();
  coordinator->beginQuit();
  coordinator->cancelWorkForQuit();
  service->transcriptionGate->trySet();
  platform::async::testing::settle();

  EXPECT_TRUE(paste.pastes.empty());
  EXPECT_TRUE(exists(unfinishedFolder() / recording.file.filename()));
  EXPECT_FALSE(coordinator->hasWorkInHand());
}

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

TEST_F(QuitTest, NoDictationStartsOnceTheApplicationQuits) {
  coordinator->beginQuit();
  coordinator->handleDictationEvent(DictationEvent::start);
  platform::async::testing::settle();

  EXPECT_EQ(recorder->starts, 0);
  EXPECT_TRUE(logged("Hot key ignored: the application is quitting"));
}

}  // namespace
}  // namespace sayl
