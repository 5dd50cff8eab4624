#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/testing/pipeline_fixture.h"

namespace sayl {
namespace {

class ComparisonTest : public testing::PipelineFixture {
 protected:
  platform::async::DetachedTask<ComparisonResult> compare(std::filesystem::path clip,
                                                          TranscriptionModel model) {
    auto* self = coordinator.get();
    return run<ComparisonResult>(
        [self, clip, model] { return self->transcribeForComparison(clip, model); });
  }

  // A readable clip of `seconds`, as the recording controller keeps it.
  std::filesystem::path clip(double seconds) {
    return *UnfinishedRecordings::keep(record(seconds).file, applicationSupport() / "Diagnostics");
  }

  std::vector<std::filesystem::path> workingCopies() const {
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::directory_iterator(temporaryFolder())) {
      if (entry.path().filename().string().starts_with("sayl-compare-"))
        copies.push_back(entry.path());
    }
    return copies;
  }

  const TranscriptionModel corvane{"parakeet-tdt-0.6b-v3", TranscriptionProvider::corvane};
  const TranscriptionModel whisper{"openai_whisper-small", TranscriptionProvider::larkspur};
};

TEST_F(ComparisonTest, TranscribesAPrivateCopyUnderAComparisonClaimAndTimesIt) {
  service->result = TranscriptionResult{"  compared text \n", {}, "en"};
  service->transcriptionGate.emplace();

  const auto task = compare(clip(2), corvane);
  EXPECT_EQ(coordinator->busyReason(), BusyReason::transcribing);
  ASSERT_EQ(workingCopies().size(), 1u);
  const auto copy = workingCopies()[0].filename().string();
  EXPECT_TRUE(copy.ends_with(".wav"));
  EXPECT_EQ(copy.size(), std::string("sayl-compare-").size() + 36 + 4);
  EXPECT_EQ(service->transcribed.back().filename().string(), copy);
  struct stat status {};
  ASSERT_EQ(::stat(workingCopies()[0].c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  after(1.5);
  service->transcriptionGate->trySet();

  const auto result = testing::valueOf(task);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->text, "compared text");
  EXPECT_NEAR(result->seconds, 1.5, 1e-6);
  EXPECT_TRUE(workingCopies().empty());
  EXPECT_TRUE(coordinator->work().claims().empty());
  ASSERT_EQ(service->loads.size(), 1u);
  EXPECT_EQ(service->loads[0], std::make_pair(corvane, std::optional<std::filesystem::path>{}));
}

TEST_F(ComparisonTest, AWhisperModelLoadsFromItsDownloadFolder) {
  models.selection.whisperFolders[whisper.internalName] = "/models/whisper-small";

  testing::valueOf(compare(clip(2), whisper));

  ASSERT_EQ(service->loads.size(), 1u);
  EXPECT_EQ(service->loads[0].second, std::filesystem::path("/models/whisper-small"));
}

TEST_F(ComparisonTest, AnEmptyTranscriptComesBackEmpty) {
  service->result = TranscriptionResult{" \n \n", {}, std::nullopt};
  EXPECT_EQ(testing::valueOf(compare(clip(2), corvane))->text, "");
}

TEST_F(ComparisonTest, AFailedLoadIsPassedOnAndTheCopyRemoved) {
  service->loadFailure = std::make_exception_ptr(std::runtime_error("load failed"));

  const auto task = compare(clip(2), corvane);

  EXPECT_NE(testing::errorOf(task), nullptr);
  EXPECT_TRUE(workingCopies().empty());
  EXPECT_TRUE(coordinator->work().claims().empty());
}

TEST_F(ComparisonTest, ABusyCoordinatorRefusesBeforeCopying) {
  const auto file = clip(2);
  coordinator->ledger().claim(WorkLedger::Work::note);

  const auto error = testing::dictationErrorOf(compare(file, corvane));

  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->busyReason(), BusyReason::transcribing);
  EXPECT_TRUE(workingCopies().empty());
}

TEST_F(ComparisonTest, AClipWithoutAReadableDurationGetsTheBaseLimits) {
  const auto file = temporaryFolder() / "clip.wav";
  std::ofstream(file) << "not audio";
  service->transcriptionGate.emplace();

  const auto task = compare(file, corvane);
  after(689);
  EXPECT_FALSE(task.isFinished());
  after(1);

  const auto error = testing::dictationErrorOf(task);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind(), DictationErrorKind::stillTranscribing);
  service->transcriptionGate->trySet();
  platform::async::testing::settle();
  EXPECT_TRUE(workingCopies().empty());
}

TEST_F(ComparisonTest, TheNextDictationLoadsTheSelectedModelAgain) {
  testing::valueOf(compare(clip(2), corvane));

  dictate();

  ASSERT_EQ(service->loads.size(), 2u);
  EXPECT_EQ(service->loads[1].first.internalName, "parakeet-tdt-0.6b-v2");
  EXPECT_EQ(paste.pastes.size(), 1u);
}

}  // namespace
}  // namespace sayl
