#include "app/ui/settings/diagnostics/diagnostics_view_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "app/ui/settings/diagnostics/diagnostics_texts.h"
#include "app/ui/settings/diagnostics/testing/fake_diagnostics_services.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace diagnostics_view_model_test {

namespace fs = std::filesystem;
using platform::testing::waitUntil;

// A tone of `seconds` at 16 kHz, made by sox as a recording would be.
void writeTone(const fs::path& file, const char* seconds) {
  fs::create_directories(file.parent_path());
  const std::string command = "sox -n -r 16000 -c 1 -b 16 '" + file.string() + "' synth " +
                              seconds + " sine 440 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

void setDate(const fs::path& file, int minutesAgo) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
}

CatalogueModel downloadedModel(const std::string& name) {
  CatalogueModel model;
  model.internalName = name;
  model.displayName = "Display " + name;
  model.friendlyName = "Friendly " + name;
  model.isDownloaded = true;
  return model;
}

ComparisonResult transcript(std::string text, double seconds) {
  return ComparisonResult{std::move(text), seconds};
}

class DiagnosticsViewModelTest : public ::testing::Test {
 protected:
  DiagnosticsViewModelTest() {
    services_->folders = DiagnosticsPaths{
        .unfinishedFolder = folder_ / "Diagnostics/Unfinished",
        .lastRejectedRecording = folder_ / "tmp/sayl-last-rejected.wav",
        .recentFolder = folder_ / "Diagnostics/Recent",
        .comparisonClip = folder_ / "Diagnostics/comparison-clip.wav",
        .levelsLog = folder_ / "Diagnostics/visualizer-levels.log",
    };
    services_->catalogue.models = {downloadedModel("a"), downloadedModel("b"),
                                   downloadedModel("c")};
    services_->catalogue.selectedModelName = "a";
    model_.setServices(services_);
  }

  std::vector<std::string> unfinishedNames() const {
    std::vector<std::string> names;
    for (const auto& item : model_.items()) names.push_back(item.url.filename().string());
    return names;
  }

  std::vector<std::string> rowStates() const {
    std::vector<std::string> states;
    for (const QVariant& row : model_.rows()) {
      states.push_back(row.toMap().value("state").toString().toStdString() + ":" +
                       row.toMap().value("text").toString().toStdString());
    }
    return states;
  }

  platform::testing::TemporaryFolder folder_;
  std::shared_ptr<testing::FakeDiagnosticsServices> services_ =
      std::make_shared<testing::FakeDiagnosticsServices>();
  DiagnosticsViewModel model_;
};

TEST_F(DiagnosticsViewModelTest, TheRejectedRecordingJoinsTheListFromOneSecondOn) {
  const fs::path unfinished = services_->folders.unfinishedFolder;
  writeTone(unfinished / "older.wav", "2");
  setDate(unfinished / "older.wav", 30);
  writeTone(unfinished / "newer.wav", "2");
  setDate(unfinished / "newer.wav", 5);
  writeText(unfinished / "newer.txt", "Live text stopped mid-speech at 0:03\n\nmodel a\n\ntext");
  struct Case {
    const char* seconds;
    std::vector<std::string> expected;
  };
  for (const Case& c : {Case{"0.99", {"newer.wav", "older.wav"}},
                        Case{"1.0", {"newer.wav", "sayl-last-rejected.wav", "older.wav"}}}) {
    SCOPED_TRACE(c.seconds);
    writeTone(services_->folders.lastRejectedRecording, c.seconds);
    setDate(services_->folders.lastRejectedRecording, 10);
    model_.appear();
    EXPECT_EQ(unfinishedNames(), c.expected);
  }
  const DiagnosticsViewModel::ItemInfo info = model_.itemInfo().at(unfinished / "newer.wav");
  EXPECT_NEAR(*info.duration, 2.0, 1e-6);
  EXPECT_EQ(noteSummary(*info.note), "Live text stopped mid-speech at 0:03");
  EXPECT_FALSE(model_.itemInfo().at(unfinished / "older.wav").note);
  EXPECT_FALSE(model_.levelsLogExists());
}

TEST_F(DiagnosticsViewModelTest, TranscribingToHistoryReportsAndReloads) {
  const fs::path recording = services_->folders.unfinishedFolder / "take.wav";
  struct Case {
    const char* name;
    std::function<ComparisonResult()> answer;
    bool removedByCoordinator;
    const char* message;
    std::vector<std::string> listed;
  };
  const std::vector<Case> cases = {
      {"silence", [] { return transcript("", 0); }, true, "No speech found in that recording.", {}},
      {"speech", [] { return transcript("hello", 0); }, true, "Saved to History.", {}},
      {"failure",
       []() -> ComparisonResult { throw std::runtime_error("The model failed."); },
       false,
       "The model failed.",
       {"take.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeTone(recording, "1.5");
    model_.appear();
    model_.transcribeToHistory(QString::fromStdString(recording.string()));
    EXPECT_TRUE(model_.isWorking());
    EXPECT_TRUE(model_.unfinished().at(0).toMap().value("working").toBool());
    // A second press, or a delete, while one runs does nothing.
    model_.transcribeToHistory(QString::fromStdString(recording.string()));
    model_.deleteUnfinished(QString::fromStdString(recording.string()));
    EXPECT_TRUE(fs::exists(recording));

    if (c.removedByCoordinator) fs::remove(recording);
    services_->answerNext(c.answer);
    ASSERT_TRUE(waitUntil([&] { return !model_.isWorking(); }));
    EXPECT_EQ(model_.message().toStdString(), c.message);
    EXPECT_EQ(unfinishedNames(), c.listed);
  }
  EXPECT_EQ(services_->calls.size(), 3u);
}

TEST_F(DiagnosticsViewModelTest, NothingIsTranscribedWithoutADownloadedSelectedModel) {
  writeTone(services_->folders.unfinishedFolder / "take.wav", "1.5");
  model_.appear();
  services_->catalogue.models[0].isDownloaded = false;
  services_->changeModels();
  EXPECT_FALSE(model_.canTranscribe());
  model_.transcribeToHistory(model_.unfinished().at(0).toMap().value("url").toString());
  EXPECT_TRUE(services_->calls.empty());
}

TEST_F(DiagnosticsViewModelTest, DeletingARecordingRefreshesTheListQuietly) {
  const fs::path recording = services_->folders.unfinishedFolder / "only.wav";
  writeTone(recording, "1.5");
  writeText(services_->folders.unfinishedFolder / "only.txt", "note");
  model_.appear();
  ASSERT_EQ(unfinishedNames().size(), 1u);

  model_.deleteUnfinished(QString::fromStdString(recording.string()));
  EXPECT_TRUE(unfinishedNames().empty());
  EXPECT_FALSE(fs::exists(services_->folders.unfinishedFolder / "only.txt"));
  // Already gone behind the page's back: no error, the list stays what is on disk.
  model_.deleteUnfinished(QString::fromStdString(recording.string()));
  EXPECT_TRUE(unfinishedNames().empty());
}

TEST_F(DiagnosticsViewModelTest, StopDuringTheSecondModelKeepsTheFirstAndLeavesTheThirdWaiting) {
  writeTone(services_->folders.comparisonClip, "1.0");
  model_.appear();
  ASSERT_TRUE(model_.hasClip());

  model_.startComparison();
  services_->answerNext([] { return transcript("hello there", 0.42); });
  ASSERT_TRUE(waitUntil([&] { return model_.runningModel() == "b"; }));
  model_.cancelComparison();
  services_->answerNext([]() -> ComparisonResult { throw std::runtime_error("cancelled"); });
  ASSERT_TRUE(waitUntil([&] { return model_.runTask()->isFinished(); }));

  EXPECT_EQ(rowStates(),
            (std::vector<std::string>{"text:hello there", "error:Stopped", "waiting:Waiting"}));
  EXPECT_EQ(model_.rows().at(0).toMap().value("seconds").toString(),
            QLocale().toString(0.42, 'f', 1) + QStringLiteral(" s"));
  EXPECT_FALSE(model_.isComparing());
  EXPECT_EQ(services_->calls,
            (std::vector<std::string>{"transcribeForComparison a", "transcribeForComparison b",
                                      "prewarmSelectedModel"}));
}

TEST_F(DiagnosticsViewModelTest, AModelRefusedAsBusyIsRetriedOnceTheCoordinatorIsIdle) {
  writeTone(services_->folders.comparisonClip, "1.0");
  model_.appear();
  model_.startComparison();
  services_->answerNext([] { return transcript("first", 0.1); });
  // A hot-key dictation takes the coordinator before the second model.
  services_->setBusy(true);
  ASSERT_TRUE(
      waitUntil([&] { return services_->calls.size() == 2 && model_.runningModel() == "b"; }));
  // Waiting, not failed.
  EXPECT_EQ(rowStates().at(1), "running:");

  services_->setBusy(false);
  ASSERT_TRUE(waitUntil([&] { return services_->waitingCount() == 1; }));
  services_->answerNext([] { return transcript("second", 0.2); });
  ASSERT_TRUE(waitUntil([&] { return services_->waitingCount() == 1; }));
  services_->answerNext([] { return transcript("", 0.3); });
  ASSERT_TRUE(waitUntil([&] { return model_.runTask()->isFinished(); }));

  EXPECT_EQ(rowStates(),
            (std::vector<std::string>{"text:first", "text:second", "text:(no speech)"}));
  EXPECT_EQ(services_->calls,
            (std::vector<std::string>{"transcribeForComparison a", "transcribeForComparison b",
                                      "transcribeForComparison b", "transcribeForComparison c",
                                      "prewarmSelectedModel"}));
}

TEST_F(DiagnosticsViewModelTest, StopWhileWaitingForTheCoordinatorEndsTheRun) {
  writeTone(services_->folders.comparisonClip, "1.0");
  model_.appear();
  services_->busy = true;
  model_.startComparison();
  ASSERT_EQ(services_->calls.size(), 1u);
  model_.disappear();
  ASSERT_TRUE(waitUntil([&] { return model_.runTask()->isFinished(); }));
  EXPECT_EQ(rowStates(),
            (std::vector<std::string>{"error:Stopped", "waiting:Waiting", "waiting:Waiting"}));
  EXPECT_EQ(services_->calls.back(), "prewarmSelectedModel");
}

TEST_F(DiagnosticsViewModelTest, RowsFollowTheCatalogueAndItsNames) {
  writeTone(services_->folders.comparisonClip, "1.0");
  model_.appear();
  model_.startComparison();
  EXPECT_EQ(model_.rows().at(0).toMap().value("title").toString(), QStringLiteral("Friendly a"));
  services_->catalogue.showFriendlyNames = false;
  services_->catalogue.models.erase(services_->catalogue.models.begin() + 1);
  services_->changeModels();
  ASSERT_EQ(model_.rows().size(), 2);
  EXPECT_EQ(model_.rows().at(0).toMap().value("title").toString(), QStringLiteral("Display a"));
  EXPECT_EQ(model_.rows().at(1).toMap().value("title").toString(), QStringLiteral("Display c"));
  model_.cancelComparison();
  services_->answerNext([]() -> ComparisonResult { throw std::runtime_error("cancelled"); });
  ASSERT_TRUE(waitUntil([&] { return model_.runTask()->isFinished(); }));
}

TEST_F(DiagnosticsViewModelTest, UseInCompareAndDeleteClipEmptyTheRows) {
  writeTone(services_->folders.comparisonClip, "1.0");
  model_.appear();
  model_.startComparison();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(waitUntil([&] { return services_->waitingCount() == 1; }));
    services_->answerNext([] { return transcript("x", 0.1); });
  }
  ASSERT_TRUE(waitUntil([&] { return model_.runTask()->isFinished(); }));
  ASSERT_EQ(model_.rows().size(), 3);

  model_.useInCompare(QStringLiteral("/kept/one.wav"));
  EXPECT_EQ(services_->calls.back(), "saveComparisonClip one.wav");
  EXPECT_TRUE(model_.rows().isEmpty());

  model_.startComparison();
  model_.cancelComparison();
  services_->answerNext([]() -> ComparisonResult { throw std::runtime_error("cancelled"); });
  ASSERT_TRUE(waitUntil([&] { return model_.runTask()->isFinished(); }));
  model_.deleteComparisonClip();
  EXPECT_TRUE(model_.rows().isEmpty());
  EXPECT_FALSE(model_.hasClip());
  EXPECT_FALSE(fs::exists(services_->folders.comparisonClip));
}

TEST_F(DiagnosticsViewModelTest, TheCoordinatorBecomingIdleReloadsTheLists) {
  model_.appear();
  EXPECT_TRUE(unfinishedNames().empty());
  services_->setBusy(true);
  writeTone(services_->folders.unfinishedFolder / "late.wav", "1.5");
  writeText(services_->folders.levelsLog, "levels\n");
  EXPECT_TRUE(unfinishedNames().empty());
  services_->setBusy(false);
  EXPECT_EQ(unfinishedNames(), std::vector<std::string>{"late.wav"});
  EXPECT_TRUE(model_.levelsLogExists());
  model_.revealLevelsLog();
  EXPECT_EQ(services_->revealed, std::vector<fs::path>{services_->folders.levelsLog});
  EXPECT_TRUE(model_.message().isEmpty());
}

// With no file manager on the desktop, Show in File Manager says so and where the file is.
TEST_F(DiagnosticsViewModelTest, WithoutAFileManagerThePageSaysWhereTheFileIs) {
  model_.appear();
  writeText(services_->folders.levelsLog, "levels\n");
  services_->revealFails = true;
  model_.revealLevelsLog();
  EXPECT_EQ(model_.message().toStdString(), "No file manager could show it. The file is at " +
                                                services_->folders.levelsLog.string() + ".");
}

TEST(DiagnosticsTexts, TheSummaryJoinsWhatIsKnown) {
  RecentDictationDetails empty;
  EXPECT_EQ(detailsSummary(empty),
            QStringLiteral("Not finished · peak level ") + QLocale().toString(0.0, 'f', 3));
  RecentDictationDetails full;
  full.outcome = "Pasted";
  full.model = "parakeet";
  full.inputDevice = "USB Mic";
  full.peakRMS = 0.25f;
  full.targetApp = "org.example.Editor";
  EXPECT_EQ(detailsSummary(full), QStringLiteral("Pasted · parakeet · USB Mic · peak level ") +
                                      QLocale().toString(0.25, 'f', 3) +
                                      QStringLiteral(" · org.example.Editor"));
  EXPECT_EQ(minuteSecondText(0), QStringLiteral("0:00"));
  EXPECT_EQ(minuteSecondText(67.9), QStringLiteral("1:07"));
  EXPECT_EQ(noteSummary("whole note"), "whole note");
}

}  // namespace diagnostics_view_model_test
}  // namespace sayl
