// The dictation road end to end on the application's own service graph with the speech side the
// application ships: the model manager downloads the tiny Parakeet model set from a loopback model
// hub into the speech engine's one models folder, then a held hot key on a private X server
// records from a private sound server into which espeak-ng speaks, the speech gate runs the real
// Silero model and the production Parakeet engine transcribes from that same folder; text
// cleanup, the paste into a window of another process and the entry in the history store on
// disk follow.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/history/history_container.h"
#include "app/history/history_context.h"
#include "app/history/transcription_entry.h"
#include "app/shell/app_dependencies.h"
#include "app/shell/testing/dictation_stage.h"
#include "app/shell/testing/end_to_end_platform.h"
#include "app/shell/testing/program_ending.h"
#include "platform/desktop/pasteboard.h"
#include "platform/desktop/testing/gnome_terminal.h"
#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/window_manager.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::desktop::testing::TestWindow;
using platform::testing::waitUntil;

// A private X server with a session bus (the paste's accessibility fallback looks for one).
const auto* const kEnvironment = platform::desktop::testing::useX11TestEnvironment(true);

constexpr const char* dictationModel = testing::DictationStage::dictationModel;
constexpr const char* usersClipboard = "what the user had copied";

void pumpFor(std::chrono::milliseconds duration) { platform::testing::letEventsRunFor(duration); }

// The application's own platform on this session's X server and the private sound server, with
// its folders in the test's folder and the speech side the application ships; only the
// microphone permission (a desktop session asks none), the appearance and the updater are
// doubles. The default hot key is held alone into a window with a menu bar, which opens it on a
// lone Alt press and release unless the hot key is kept from reading as one.
class DictationEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = testing::DictationStage::unavailable()) GTEST_SKIP() << *missing;
    ASSERT_TRUE(stage_.prepare());
    ASSERT_TRUE(stage_.writeSpeech());
    stage_.offerDictationModel();
    ASSERT_TRUE(stage_.start(stage_.makePlatform(), dictationModel));
  }

  fs::path models() { return stage_.platform().corvaneModelsDirectory(); }

  testing::DictationStage stage_;
};

TEST_F(DictationEndToEndTest, HeldHotKeyDictatesWithTheDownloadedModelIntoTheWindowAndHistory) {
  // The set landed in the one models folder, nowhere in the application's data folder.
  EXPECT_TRUE(fs::exists(models() / dictationModel / "Encoder.mlmodelc" / "model.onnx"));
  EXPECT_FALSE(fs::exists(stage_.platform().applicationSupport() / "Corvane"));
  TestWindow window;
  platform::desktop::Pasteboard& pasteboard = *stage_.app().platform().desktop.pasteboard;
  pasteboard.setString(usersClipboard);

  ASSERT_TRUE(stage_.dictate(stage_.speech()));

  ASSERT_TRUE(waitUntil([&] { return stage_.history().size() == 1; }));
  const auto entry = stage_.history().front();
  EXPECT_FALSE(entry->text().empty());
  EXPECT_EQ(entry->sourceMode(), "dictation");
  EXPECT_EQ(entry->modelName(), dictationModel);
  // The recording held the whole utterance (espeak-ng speaks it in about three seconds).
  EXPECT_GT(entry->duration(), 3.0);
  EXPECT_TRUE(stage_.log().loggedStartingWith("Speech gate: accepted=true"));
  EXPECT_TRUE(waitUntil([&] { return !window.text().empty(); }));
  // The paste borrowed the clipboard only for its keys.
  EXPECT_TRUE(waitUntil([&] { return pasteboard.string() == usersClipboard; }))
      << pasteboard.string().value_or("(nothing)");
  // The engine found the set where the manager had put it: nothing was fetched again.
  EXPECT_EQ(stage_.hub().requests().size(), stage_.downloadRequests());

  // The entry is in the store on disk, where the next launch finds it.
  ASSERT_TRUE(waitUntil([&] { return stage_.dictationFinished(); }));
  const std::string text = entry->text();
  stage_.closeApplication();
  const auto reopened = HistoryContainer::openFile(stage_.platform().applicationSupport());
  const auto stored = reopened->mainContext().fetchAll();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.front()->text(), text);
}

// GNOME's terminal asks the clipboard's new owner what it offers before it takes its paste key:
// the dictation reaches it all the same, under a window manager as users have it.
TEST_F(DictationEndToEndTest, HeldHotKeyDictatesIntoGnomesTerminal) {
  if (!platform::desktop::testing::GnomeTerminal::available()) {
    GTEST_SKIP() << "gnome-terminal is not installed";
  }
  platform::desktop::testing::WindowManager windowManager;
  platform::desktop::testing::GnomeTerminal terminal;

  ASSERT_TRUE(stage_.dictate(stage_.speech()));

  const std::optional<std::string> transcript = stage_.waitForTranscript();
  ASSERT_TRUE(transcript.has_value());
  ASSERT_FALSE(transcript->empty());
  EXPECT_TRUE(terminal.waitForText(*transcript));
}

// A hold with nothing said: the real detector finds no speech, so nothing is transcribed,
// pasted or kept in the history.
TEST_F(DictationEndToEndTest, HoldWithoutSpeechIsDroppedByTheSpeechGate) {
  TestWindow window;
  const fs::path silence = stage_.folder() / "silence.wav";
  testing::writeSamples(silence, std::vector<float>(3 * testing::kSpeechSampleRate, 0.0f));

  ASSERT_TRUE(stage_.dictate(silence));

  ASSERT_TRUE(waitUntil([&] { return stage_.dictationFinished(); }));
  EXPECT_TRUE(stage_.log().loggedStartingWith("Speech gate: accepted=false"));
  EXPECT_TRUE(stage_.log().loggedStartingWith("No speech detected"));
  pumpFor(std::chrono::milliseconds(500));
  EXPECT_TRUE(stage_.history().empty());
  EXPECT_EQ(window.text(), "");
}

// Each dictation's transcript is its own: a hold with nothing said after a dictation with words
// brings none, and pastes nothing after the first one's words.
TEST_F(DictationEndToEndTest, AHoldWithoutSpeechAfterADictationBringsNoTranscript) {
  TestWindow window;
  ASSERT_TRUE(stage_.dictate(stage_.speech()));
  const std::optional<std::string> first = stage_.waitForTranscript();
  ASSERT_TRUE(first.has_value() && !first->empty());
  ASSERT_TRUE(waitUntil([&] { return !window.text().empty(); }, "the first dictation's paste"));
  const std::string pasted = window.text();
  const fs::path silence = stage_.folder() / "silence.wav";
  testing::writeSamples(silence, std::vector<float>(3 * testing::kSpeechSampleRate, 0.0f));

  ASSERT_TRUE(stage_.dictate(silence));

  EXPECT_EQ(stage_.waitForTranscript(), std::nullopt);
  EXPECT_EQ(window.text(), pasted);
}

// The recording being made, once the recorder made it.
std::optional<fs::path> recordingIn(const fs::path& folder) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("sayl-recording-") && name.ends_with(".wav")) return entry.path();
  }
  return std::nullopt;
}

// While the hot key is held, something else is put at the recording's name: a link to another
// file, a pipe nobody writes to (which once held every later dictation at "still processing"),
// another user's file. That dictation ends with the reason in the log and brings no transcript;
// the next one is dictated as ever.
TEST_F(DictationEndToEndTest, WhatIsPutInTheRecordingsPlaceFailsThatDictationAndNotTheNext) {
  const struct {
    const char* name;
    const char* refusal;
    bool needsRoot;
    void (*put)(const fs::path& at, const fs::path& other);
  } cases[] = {
      {"a link", "a link, not the file itself", false,
       [](const fs::path& at, const fs::path& other) { fs::create_symlink(other, at); }},
      {"a pipe", "not a regular file", false,
       [](const fs::path& at, const fs::path&) { ::mkfifo(at.c_str(), 0600); }},
      {"another user's file", "owned by another user", true,
       [](const fs::path& at, const fs::path& other) {
         fs::copy_file(other, at);
         static_cast<void>(::chown(at.c_str(), 65534, 65534));
       }},
  };
  const fs::path recordings = stage_.platform().temporaryFolder();
  for (const auto& c : cases) {
    if (c.needsRoot && ::geteuid() != 0) continue;
    ASSERT_TRUE(stage_.holdHotKey()) << c.name;
    std::optional<fs::path> recording;
    ASSERT_TRUE(waitUntil([&] { return (recording = recordingIn(recordings)).has_value(); },
                          "the recording file"))
        << c.name;
    ASSERT_TRUE(stage_.play(stage_.speech())) << c.name;
    fs::remove(*recording);
    c.put(*recording, stage_.speech());
    ASSERT_TRUE(stage_.releaseKeys()) << c.name;

    EXPECT_EQ(stage_.waitForTranscript(), std::nullopt) << c.name;
    EXPECT_TRUE(stage_.log().loggedStartingWith(
        "Dictation failed: Transcription failed: Could not open audio file " + recording->string() +
        ": " + c.refusal))
        << c.name;
    fs::remove(*recording);
  }

  ASSERT_TRUE(stage_.dictate(stage_.speech()));
  const std::optional<std::string> transcript = stage_.waitForTranscript();
  ASSERT_TRUE(transcript.has_value());
  EXPECT_FALSE(transcript->empty());
}

class DictationStageEndingTest : public ::testing::TestWithParam<testing::ProgramEnding> {};

// However its test program ends, nothing its stage started outlives it or holds its output open:
// a crash or ctest's kill at the time limit gives no destructor a chance to stop the sound server
// and its streams, the X server, the session bus and what it started, the window manager, the
// terminal and the window, all up while the application records.
TEST_P(DictationStageEndingTest, NothingTheStageStartedOutlivesItsProgram) {
  if (const auto missing = testing::DictationStage::unavailable()) GTEST_SKIP() << *missing;
  testing::expectNothingOutlivesTheProgram(GetParam(), [](const auto& standUntilEnded) {
    testing::DictationStage stage;
    ASSERT_TRUE(stage.prepare());
    stage.offerDictationModel();
    ASSERT_TRUE(stage.start(stage.makePlatform(), dictationModel));
    TestWindow window;
    platform::desktop::testing::WindowManager windowManager;
    std::optional<platform::desktop::testing::GnomeTerminal> terminal;
    if (platform::desktop::testing::GnomeTerminal::available()) terminal.emplace();
    ASSERT_TRUE(stage.holdHotKey());
    standUntilEnded();
  });
}

INSTANTIATE_TEST_SUITE_P(Endings, DictationStageEndingTest,
                         ::testing::ValuesIn(testing::kProgramEndings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sayl
