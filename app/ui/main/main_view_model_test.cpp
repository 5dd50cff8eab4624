#include "app/ui/main/main_view_model.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <stdexcept>

#include "app/ui/main/testing/fake_main_view_services.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/clock/virtual_clock.h"
#include "platform/desktop/testing/fake_pasteboard.h"

namespace sayl {
namespace main_view_model_test {

using platform::async::testing::advanceAndSettle;
using platform::async::testing::settle;
using platform::clock::seconds;
using testing::FakeMainViewServices;

enum Phase { idle = 0, recording = 1, processing = 2, result = 3 };

class MainViewModelTest : public ::testing::Test {
 protected:
  MainViewModel& view() {
    if (!model) {
      model = std::make_unique<MainViewModel>(services, pasteboard, clock, false, [] {
        return QDateTime(QDate(2026, 3, 4), QTime(10, 5));
      });
    }
    return *model;
  }

  NoteResult note(std::string text, double duration) {
    return NoteResult{std::move(text), duration, TranscriptionModel{}, std::string("en")};
  }

  // Records a note in the window and lets the coordinator answer `answer`.
  void recordNote(std::optional<NoteResult> answer) {
    services.stopAnswer = {};
    view().startNote();
    settle();
    view().stopNote();
    settle();
    services.stopAnswer.trySet(std::move(answer));
    settle();
  }

  FakeMainViewServices services;
  platform::desktop::testing::FakePasteboard pasteboard;
  platform::clock::VirtualClock clock;
  std::unique_ptr<MainViewModel> model;
};

TEST_F(MainViewModelTest, ANoteGoesThroughRecordingAndProcessingToItsResultAndIsSavedAsANote) {
  view().startNote();
  settle();
  EXPECT_EQ(view().stagePhase(), recording);
  view().stopNote();
  settle();
  EXPECT_EQ(view().stagePhase(), processing);
  services.stopAnswer.trySet(note("two words", 42));
  settle();

  EXPECT_EQ(view().stagePhase(), result);
  EXPECT_EQ(view().transcript(), QStringLiteral("clean:two words [en]"));
  EXPECT_TRUE(view().resultCaption().startsWith(QStringLiteral("Note \u00B7 0:42 \u00B7 3 words")))
      << view().resultCaption().toStdString();
  ASSERT_EQ(services.saved.size(), 1u);
  EXPECT_EQ(services.saved[0].text, "two words");    // the history keeps the raw text
  EXPECT_TRUE(pasteboard.string() == std::nullopt);  // a note never reaches the clipboard alone
  EXPECT_TRUE(view().error().isEmpty());
}

TEST_F(MainViewModelTest, TheResultFollowsTheTextRulesAsTheyChange) {
  recordNote(note("hello", 3));
  services.update([](MainViewServicesState& s) { ++s.textRulesRevision; });
  services.cleanPrefix = "new:";
  EXPECT_EQ(view().transcript(), QStringLiteral("new:hello [en]"));
}

TEST_F(MainViewModelTest, ARefusedMicrophoneStartsNothingAndKeepsTheResultPage) {
  recordNote(note("kept", 2));
  services.microphoneGranted = false;
  view().startNote();
  settle();
  EXPECT_EQ(services.starts, 1);
  EXPECT_EQ(view().stagePhase(), result);
  EXPECT_EQ(view().error(), QString::fromUtf8(MainViewModel::microphoneRefusedText));
  view().clearError();
  EXPECT_TRUE(view().error().isEmpty());
}

// Without a sound server the window says so where it would invite a recording, and when one is
// asked for anyway.
TEST_F(MainViewModelTest, WithoutASoundServerTheWindowSaysSoInsteadOfTheReadyCaption) {
  EXPECT_TRUE(view().showsReadyCaption());
  services.update([](MainViewServicesState& s) { s.soundServerReachable = false; });
  EXPECT_FALSE(view().showsReadyCaption());
  EXPECT_TRUE(view().idleHintIsAlert());
  services.microphoneGranted = false;
  view().startNote();
  settle();
  EXPECT_EQ(services.starts, 0);
  EXPECT_EQ(view().error(), QString::fromUtf8(MainViewModel::soundServerMissingText));
}

TEST_F(MainViewModelTest, ANewStartClearsTheResultPageBeforeTheRecordingBegins) {
  recordNote(note("first", 2));
  services.startError = "The coordinator is busy.";
  view().startNote();
  settle();
  EXPECT_FALSE(view().hasResult());
  EXPECT_EQ(view().stagePhase(), idle);
  EXPECT_EQ(view().error(), QStringLiteral("The coordinator is busy."));
}

struct StopCase {
  const char* name;
  std::optional<NoteResult> answer;
  std::optional<std::string> saveError;
  bool hasResult;
  std::size_t saves;
  QString error;
};

class MainViewStopTest : public MainViewModelTest,
                         public ::testing::WithParamInterface<StopCase> {};

TEST_P(MainViewStopTest, TheStopOutcomeDecidesThePageTheHistoryAndTheError) {
  services.saveError = GetParam().saveError;
  recordNote(GetParam().answer);
  EXPECT_EQ(view().hasResult(), GetParam().hasResult);
  EXPECT_EQ(services.saved.size(), GetParam().saves);
  EXPECT_EQ(view().error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, MainViewStopTest,
    ::testing::Values(
        // A hot-key dictation stopped from the window: the coordinator handles it as its own.
        StopCase{"NoResult", std::nullopt, std::nullopt, false, 0, QString()},
        StopCase{"SaveFails", NoteResult{"words", 1, {}, std::nullopt}, "disk full", true, 1,
                 QStringLiteral("disk full")},
        // A note without words shows no empty page to copy or share: it says what happened.
        StopCase{"Empty", NoteResult{"", 2, {}, std::nullopt}, std::nullopt, false, 0,
                 QStringLiteral("No speech was heard")},
        StopCase{"WhiteSpaceOnly", NoteResult{"  ", 1, {}, std::nullopt}, std::nullopt, false, 0,
                 QStringLiteral("No speech was heard")}),
    [](const auto& info) { return info.param.name; });

// Cleanup may leave nothing of what the model heard; the words are still the user's.
TEST_F(MainViewModelTest, ANoteOfFillersAloneShowsItsEmptyPageAndIsKeptAsHeard) {
  recordNote(note(FakeMainViewServices::fillersOnly, 3));
  EXPECT_TRUE(view().hasResult());
  EXPECT_TRUE(view().error().isEmpty());
  EXPECT_EQ(view().transcript(), QString());
  EXPECT_TRUE(view().resultCaption().contains(QStringLiteral("0 words")))
      << view().resultCaption().toStdString();
  ASSERT_EQ(services.saved.size(), 1u);
  EXPECT_EQ(services.saved[0].text, FakeMainViewServices::fillersOnly);
}

TEST_F(MainViewModelTest, AFailedStopRaisesTheErrorAndShowsNoResult) {
  view().startNote();
  settle();
  view().stopNote();
  settle();
  services.stopAnswer.tryFail(std::make_exception_ptr(std::runtime_error(
      "This is taking longer than expected. Sayl will keep working and save it to History when "
      "it's done.")));
  settle();
  EXPECT_FALSE(view().hasResult());
  EXPECT_TRUE(view().error().startsWith(QStringLiteral("This is taking longer")));
  EXPECT_TRUE(services.saved.empty());
}

TEST_F(MainViewModelTest, AHotkeyDictationIsMirroredAndTheEarlierResultComesBack) {
  recordNote(note("earlier", 2));
  services.update([](MainViewServicesState& s) {
    s.isRecording = true;
    s.hotkeySessionActive = true;
  });
  EXPECT_EQ(view().stagePhase(), recording);
  services.update([](MainViewServicesState& s) {
    s.isRecording = false;
    s.hasWork = true;
  });
  EXPECT_EQ(view().stagePhase(), processing);
  services.update([](MainViewServicesState& s) {
    s.hasWork = false;
    s.hotkeySessionActive = false;
  });
  EXPECT_EQ(view().stagePhase(), result);
  EXPECT_EQ(view().transcript(), QStringLiteral("clean:earlier [en]"));
}

TEST_F(MainViewModelTest, AModelLoadCountsAsProcessing) {
  services.update([](MainViewServicesState& s) { s.isLoadingModel = true; });
  EXPECT_EQ(view().stagePhase(), processing);
  EXPECT_FALSE(view().canStart());
}

// The processing stage's title is what runs, and stays so while the stage leaves: a load alone
// never reads "Transcribing", a transcription that waited for its model does once it runs.
TEST_F(MainViewModelTest, TheProcessingTitleSaysWhatRunsAndKeepsItAsTheStageLeaves) {
  const struct {
    const char* step;
    bool loading;
    bool work;
    const char* title;
  } steps[] = {
      {"the launch's load", true, false, "Loading model"},
      {"the load is done", false, false, "Loading model"},
      {"a dictation waits for its model", true, true, "Loading model"},
      {"then it is transcribed", false, true, "Transcribing"},
      {"and done", false, false, "Transcribing"},
  };
  for (const auto& step : steps) {
    services.update([&](MainViewServicesState& s) {
      s.isLoadingModel = step.loading;
      s.hasWork = step.work;
    });
    EXPECT_EQ(view().processingTitle().toStdString(), step.title) << step.step;
  }
}

TEST_F(MainViewModelTest, DiscardCancelsTheHotkeyDictationOrTheNote) {
  services.update([](MainViewServicesState& s) {
    s.isRecording = true;
    s.hotkeySessionActive = true;
  });
  view().discardRecording();
  settle();
  EXPECT_EQ(services.hotkeyCancels, 1);
  EXPECT_EQ(services.noteCancels, 0);

  services.update([](MainViewServicesState& s) { s.hotkeySessionActive = false; });
  view().discardRecording();
  settle();
  EXPECT_EQ(services.hotkeyCancels, 1);
  EXPECT_EQ(services.noteCancels, 1);
  EXPECT_TRUE(services.saved.empty());
}

TEST_F(MainViewModelTest, BackLeavesTheResultPage) {
  recordNote(note("words", 1));
  view().goBack();
  EXPECT_EQ(view().stagePhase(), idle);
}

TEST_F(MainViewModelTest, CopiedLastsUntilOnePointSixSecondsAfterTheLastClick) {
  recordNote(note("copy me", 1));
  view().copyTranscript();
  EXPECT_EQ(view().copyLabel(), QStringLiteral("Copied"));
  EXPECT_EQ(pasteboard.string(), "clean:copy me [en]");
  advanceAndSettle(clock, seconds(1.0));
  view().copyTranscript();
  advanceAndSettle(clock, seconds(1.5));
  EXPECT_EQ(view().copyLabel(), QStringLiteral("Copied"));
  advanceAndSettle(clock, seconds(0.2));
  EXPECT_EQ(view().copyLabel(), QStringLiteral("Copy"));
  EXPECT_FALSE(view().copied());
}

// A clipboard without an owner drops what it is given.
class DroppingPasteboard final : public platform::desktop::testing::FakePasteboard {
 public:
  void setString(std::string_view) override {}
};

TEST_F(MainViewModelTest, ACopyTheClipboardDroppedSaysSo) {
  DroppingPasteboard dropping;
  MainViewModel dropped(services, dropping, clock, false, [] { return QDateTime(); });
  dropped.copyTranscript();
  EXPECT_TRUE(dropped.copyFailed());
  EXPECT_EQ(dropped.copyLabel(), QStringLiteral("Copy failed"));
}

TEST_F(MainViewModelTest, ANoteSavedAsATextFileIsTheUsersAloneAndAFailureIsReported) {
  recordNote(note("keep this", 1));
  const QString folder = QDir::temp().filePath(
      QStringLiteral("sayl-main-view-%1").arg(QCoreApplication::applicationPid()));
  QDir().mkpath(folder);
  const QString path = folder + QStringLiteral("/note.txt");
  view().saveTranscript(QUrl::fromLocalFile(path));
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("clean:keep this [en]"));
  EXPECT_EQ(saved.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions());
  EXPECT_TRUE(view().error().isEmpty());

  view().saveTranscript(QUrl::fromLocalFile(folder + QStringLiteral("/missing/note.txt")));
  EXPECT_TRUE(view().error().startsWith(QStringLiteral("The transcript couldn't be saved")));
  QDir(folder).removeRecursively();
}

TEST_F(MainViewModelTest, ALongTranscriptCountsWhatTheReaderSeesAsCharacters) {
  services.cleanPrefix = "";
  // 139 letters, each with a combining accent: 278 code units but 139 characters.
  QString accented;
  for (int i = 0; i < 139; ++i) accented += QStringLiteral("e\u0301");
  recordNote(NoteResult{accented.toStdString(), 1, {}, std::nullopt});
  EXPECT_FALSE(view().transcriptIsLong());
  view().goBack();
  recordNote(NoteResult{(accented + QStringLiteral("a")).toStdString(), 1, {}, std::nullopt});
  EXPECT_TRUE(view().transcriptIsLong());
}

// Where the hot key is heard only in X11 windows (read through XWayland beside a compositor),
// the window says so instead of "anywhere".
TEST_F(MainViewModelTest, TheHotkeySaysWhereHoldingItDictates) {
  EXPECT_EQ(view().hotkeyReach(), QStringLiteral("anywhere"));
  services.update([](MainViewServicesState& s) { s.hotkeyInX11WindowsOnly = true; });
  EXPECT_EQ(view().hotkeyReach(), QStringLiteral("in X11 apps"));
  EXPECT_EQ(view().idleHint(), QStringLiteral("Click to record, or hold Right Alt in X11 apps"));
}

struct HintCase {
  const char* name;
  std::optional<MainViewSelectedModel> selected;
  bool isInitializing;
  bool hotkeyEnabled;
  QString hint;
  bool alert;
  bool canStart;
};

class MainViewHintTest : public MainViewModelTest,
                         public ::testing::WithParamInterface<HintCase> {};

TEST_P(MainViewHintTest, TheIdleHintAndTheStartFollowTheSelectedModel) {
  services.update([](MainViewServicesState& s) {
    s.selectedModel = GetParam().selected;
    s.isInitializing = GetParam().isInitializing;
    s.hotkeyEnabled = GetParam().hotkeyEnabled;
  });
  EXPECT_EQ(view().idleHint(), GetParam().hint);
  EXPECT_EQ(view().idleHintIsAlert(), GetParam().alert);
  EXPECT_EQ(view().canStart(), GetParam().canStart);
}

INSTANTIATE_TEST_SUITE_P(
    Models, MainViewHintTest,
    ::testing::Values(
        HintCase{"Ready", MainViewSelectedModel{"a", "A", true, true}, false, true,
                 QStringLiteral("Click to record, or hold Right Alt in any app"), false, true},
        HintCase{"HotkeyOff", MainViewSelectedModel{"a", "A", true, true}, false, false,
                 QStringLiteral("Click to record"), false, true},
        HintCase{"NotDownloaded", MainViewSelectedModel{"a", "A", false, true}, false, true,
                 QStringLiteral("Download the selected model to start recording"), true, false},
        HintCase{"NoModel", std::nullopt, false, true,
                 QStringLiteral("Choose and download a model to start"), false, false},
        HintCase{"Initialising", MainViewSelectedModel{"a", "A", false, true}, true, true,
                 QStringLiteral("Choose and download a model to start"), false, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(MainViewModelTest, NoticesNameTheStoreTroubleAndTheSaveError) {
  EXPECT_TRUE(view().notices().isEmpty());
  services.update([](MainViewServicesState& s) {
    s.storageState = HistoryStorageState::inMemoryOnly;
    s.lastSaveError = "database is locked";
  });
  EXPECT_EQ(view().notices(),
            (QStringList{QStringLiteral("History can't be saved to disk right now. New entries "
                                        "will be lost when Sayl quits."),
                         QStringLiteral("The last transcript couldn't be saved to History: "
                                        "database is locked")}));
}

// Settings that keep failing to reach the disk are told, and so is the sync folder that will not
// take the text settings, until their writes land.
TEST_F(MainViewModelTest, NoticesTellOfSettingsThatKeepFailingToBeSaved) {
  services.update([](MainViewServicesState& s) {
    s.settingsWriteProblem = "Could not write \"/home/ann/.config/sayl/defaults.json\": No space";
    s.syncedSettingsWriteProblem = "Could not write \"/mnt/sync/a.json\": Read-only file system";
  });
  EXPECT_EQ(view().notices(),
            (QStringList{QStringLiteral("Your settings couldn't be saved to disk (Could not write "
                                        "\"/home/ann/.config/sayl/defaults.json\": No space). "
                                        "Sayl keeps them and tries again."),
                         QStringLiteral("Your text settings couldn't be saved to the sync folder "
                                        "(Could not write \"/mnt/sync/a.json\": Read-only file "
                                        "system). Sayl keeps them and tries again.")}));
  services.update([](MainViewServicesState& s) {
    s.settingsWriteProblem.reset();
    s.syncedSettingsWriteProblem.reset();
  });
  EXPECT_TRUE(view().notices().isEmpty());
}

struct BannerCase {
  const char* name;
  std::function<void(MainViewServicesState&)> set;
  bool shown;
};

class MainViewBannerTest : public MainViewModelTest,
                           public ::testing::WithParamInterface<BannerCase> {};

TEST_P(MainViewBannerTest, TheUpgradeBannerShowsOnlyWhileTheWindowIsIdle) {
  services.update([](MainViewServicesState& s) {
    s.availableUpgrade = MainViewUpgrade{"old", "new", "New Model"};
  });
  services.update(GetParam().set);
  EXPECT_EQ(view().showsUpgradeBanner(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    States, MainViewBannerTest,
    ::testing::Values(
        BannerCase{"Idle", [](MainViewServicesState&) {}, true},
        BannerCase{"Recording", [](MainViewServicesState& s) { s.isRecording = true; }, false},
        BannerCase{"Processing", [](MainViewServicesState& s) { s.hasWork = true; }, false},
        BannerCase{"Initialising", [](MainViewServicesState& s) { s.isInitializing = true; },
                   false},
        BannerCase{"NoOffer", [](MainViewServicesState& s) { s.availableUpgrade.reset(); }, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(MainViewModelTest, AnUpgradeUnderWayShowsItsProgressAndCannotStartTwice) {
  services.update([](MainViewServicesState& s) {
    s.availableUpgrade = MainViewUpgrade{"old", "new", "New Model"};
    s.downloadingModelName = "new";
    s.downloadProgress = 0.5;
  });
  EXPECT_TRUE(view().upgradeIsUpdating());
  EXPECT_DOUBLE_EQ(view().upgradeProgress(), 0.5);
  EXPECT_EQ(view().upgradeSubtitle(), QStringLiteral("Downloading New Model\u2026"));
  view().applyUpgrade();
  settle();
  EXPECT_TRUE(services.applied.empty());

  services.update([](MainViewServicesState& s) { s.downloadingModelName = "another"; });
  EXPECT_FALSE(view().upgradeIsUpdating());
  EXPECT_DOUBLE_EQ(view().upgradeProgress(), 0);
  EXPECT_EQ(view().upgradeSubtitle(),
            QStringLiteral("New Model gives better results than your current model."));
}

TEST_F(MainViewModelTest, AFailedUpgradeIsReportedOnceAndDismissNamesTheOldModel) {
  services.update([](MainViewServicesState& s) {
    s.availableUpgrade = MainViewUpgrade{"old", "new", "New Model"};
  });
  services.upgradeError = "The download failed.";
  view().applyUpgrade();
  settle();
  ASSERT_EQ(services.applied.size(), 1u);
  EXPECT_EQ(services.applied[0].toInternalName, "new");
  EXPECT_EQ(view().error(), QStringLiteral("The download failed."));
  EXPECT_EQ(services.downloadErrorClears, 1);

  view().dismissUpgrade();
  EXPECT_EQ(services.dismissed, std::vector<std::string>{"old"});
}

TEST_F(MainViewModelTest, TheModelUpdatedQuestionGoesWhicheverWayItIsAnswered) {
  for (const bool deleteOld : {true, false}) {
    services.update([](MainViewServicesState& s) { s.completedUpgradeMessage = "You're now"; });
    EXPECT_FALSE(view().completedUpgradeMessage().isEmpty());
    view().finishUpgrade(deleteOld);
    settle();
    EXPECT_TRUE(view().completedUpgradeMessage().isEmpty());
    EXPECT_EQ(services.finished.back(), deleteOld);
  }
}

TEST_F(MainViewModelTest, TheSelectedModelPreloadsOnceShownAndWheneverItsDownloadOrChoiceChanges) {
  services.update([](MainViewServicesState& s) { s.selectedModel->isDownloaded = false; });
  view();
  services.update([](MainViewServicesState& s) { s.selectedModel->isDownloaded = true; });
  settle();
  EXPECT_TRUE(services.preloads.empty());  // not before the window shows

  view().viewShown();
  settle();
  EXPECT_EQ(services.preloads, std::vector<std::string>{"model-a"});
  services.update([](MainViewServicesState& s) { s.hotkeyEnabled = false; });
  settle();
  EXPECT_EQ(services.preloads.size(), 1u);  // the same model is not loaded again

  services.preloadFails = true;
  services.update([](MainViewServicesState& s) {
    s.selectedModel = MainViewSelectedModel{"model-b", "B", false, false};
  });
  settle();
  EXPECT_EQ(services.preloads.size(), 1u);
  services.update([](MainViewServicesState& s) { s.selectedModel->isDownloaded = true; });
  settle();
  EXPECT_EQ(services.preloads, (std::vector<std::string>{"model-a", "model-b"}));
  EXPECT_TRUE(view().error().isEmpty());  // a failed preload is not the window's error
}

TEST_F(MainViewModelTest, TheStageReadsTheMeterAndTheElapsedTime) {
  services.setMeter(0.1f, 75.96);
  EXPECT_EQ(view().durationText(), QStringLiteral("01:15"));
  EXPECT_EQ(view().durationTenths(), QStringLiteral(".9"));
  EXPECT_NEAR(view().stageGlowColor().alphaF(), 0.345, 0.005);
}

}  // namespace main_view_model_test
}  // namespace sayl
