#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "engine/models/concurrent_progress.h"
#include "engine/models/download_progress.h"

namespace corvane {
namespace {

struct Recorder {
  ProgressHandler handler() {
    return [this](const DownloadProgress& progress) {
      std::lock_guard lock(mutex);
      reports.push_back(progress);
    };
  }
  std::vector<double> fractions() {
    std::lock_guard lock(mutex);
    std::vector<double> values;
    for (const auto& report : reports) values.push_back(report.fractionCompleted);
    return values;
  }
  std::mutex mutex;
  std::vector<DownloadProgress> reports;
};

TEST(ProgressReporterTest, ReportsTheWeightedFractionOfBytes) {
  Recorder recorder;
  const ProgressReporter reporter{recorder.handler(), 0.5};
  reporter.reportDownload(50, 100, 1, 3);
  reporter.reportDownload(50, 0, 1, 3);     // no total: nothing
  reporter.reportDownload(500, 100, 2, 3);  // capped
  reporter.reportDownload(10, 100, 0, 0);   // no files: whole
  ASSERT_EQ(recorder.reports.size(), 3u);
  EXPECT_EQ(recorder.reports[0], (DownloadProgress{0.25, DownloadPhase::downloading(1, 3)}));
  EXPECT_DOUBLE_EQ(recorder.reports[1].fractionCompleted, 0.5);
  EXPECT_DOUBLE_EQ(recorder.reports[2].fractionCompleted, 0.5);
}

TEST(ConcurrentProgressTest, NeverGoesBackWhenAFileRestartsOrFinishesShort) {
  Recorder recorder;
  ConcurrentProgress progress({recorder.handler(), 1.0}, 1000, 2);
  progress.updateInFlight(0, 600);
  progress.updateInFlight(0, 0);
  EXPECT_EQ(progress.completeFile(0, 500), 1);
  progress.updateInFlight(1, 500);
  EXPECT_EQ(recorder.fractions(), (std::vector<double>{0.6, 0.6, 0.6, 1.0}));
  EXPECT_EQ(recorder.reports.back().phase, DownloadPhase::downloading(1, 2));
}

TEST(ConcurrentProgressTest, WithoutSizesCountsFilesAndIgnoresBytes) {
  Recorder recorder;
  ConcurrentProgress progress({recorder.handler(), 0.5}, 0, 4);
  progress.updateInFlight(0, 100);
  for (int i = 0; i < 4; ++i) progress.completeFile(i, -1);
  EXPECT_EQ(recorder.fractions(), (std::vector<double>{0.125, 0.25, 0.375, 0.5}));
}

TEST(ConcurrentProgressTest, EdgeTotalsGiveTheWholeWeightOrCap) {
  Recorder noFiles;
  ConcurrentProgress empty({noFiles.handler(), 1.0}, 0, 0);
  empty.completeFile(0, 0);
  EXPECT_EQ(noFiles.fractions(), std::vector<double>{1.0});

  Recorder oversized;
  ConcurrentProgress larger({oversized.handler(), 0.5}, 100, 1);
  larger.updateInFlight(0, 250);
  EXPECT_EQ(oversized.fractions(), std::vector<double>{0.5});
}

TEST(ConcurrentProgressTest, ReportsStayOrderedUnderConcurrentUpdates) {
  Recorder recorder;
  constexpr int kFiles = 8;
  ConcurrentProgress progress({recorder.handler(), 1.0}, kFiles * 1000, kFiles);
  std::vector<std::thread> threads;
  for (int file = 0; file < kFiles; ++file) {
    threads.emplace_back([&progress, file] {
      for (int bytes = 0; bytes <= 1000; bytes += 10) progress.updateInFlight(file, bytes);
      progress.completeFile(file, 1000);
    });
  }
  for (auto& thread : threads) thread.join();
  const auto fractions = recorder.fractions();
  ASSERT_FALSE(fractions.empty());
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
  EXPECT_EQ(recorder.reports.back().phase.completedFiles, kFiles);
}

}  // namespace
}  // namespace corvane
