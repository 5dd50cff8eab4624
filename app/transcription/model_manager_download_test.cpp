
#include "app/common/testing/finished_task.h"
#include "app/transcription/model_manager_error.h"
#include "app/transcription/model_manager_test_fixture.h"
#include "engine/models/model_registry.h"
#include "platform/async/sleep.h"
#include "platform/error/error.h"
#include "platform/log/capture_sink.h"
#include "platform/net/net_error.h"
#include "platform/testing/decimal_comma_locale.h"

#include <limits>
#include <thread>

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::async::DetachedTask;
using platform::async::testing::advanceAndSettle;
using platform::async::testing::settle;
using platform::clock::Instant;
using platform::clock::seconds;
using platform::clock::toSeconds;
using sayl::testing::catalogueEntry;
using sayl::testing::descriptionOf;
using sayl::testing::errorOf;
using sayl::testing::ModelManagerFixture;

class ModelDownloadTest : public ModelManagerFixture {
 protected:
  DetachedTask<void> download(const std::string& name) {
    auto task =
        DetachedTask<void>::start([this, name] { return manager->startModelDownload(name); });
    settle();
    return task;
  }
  double sinceStart() const { return toSeconds(clock.now() - Instant{}); }
};

TEST_F(ModelDownloadTest, RefusalsLeaveTheManagerIdleWithTheirText) {
  const struct {
    const char* name;
    std::uint64_t memory;
    const char* hardware;
    std::optional<std::uint64_t> capacity;
    std::string error;
  } cases[] = {
      {"cohere-transcribe", 5'499'999'999, "Standard PC", std::nullopt,
       cohereNeedsMoreMemoryMessage},
      {"openai_whisper-large-v3-v20240930", 16'000'000'000, "Mac13,2", std::nullopt,
       whisperBuildUnsupportedMessage},
      {"openai_whisper-large-v3-v20240930", 16'000'000'000, "Standard PC", 1'000'000'000,
       "Not enough free disk space: 1.6 GB is needed plus a little headroom (760 MB short). Free "
       "up space and try again."},
  };
  for (const auto& c : cases) {
    physicalMemory = c.memory;
    hardware = c.hardware;
    capacity = c.capacity;
    ModelManager& m = start();
    const auto task = download(c.name);
    const auto error = errorOf(task);
    ASSERT_TRUE(error) << c.error;
    EXPECT_EQ(descriptionOf(error), "Download failed: " + c.error);
    EXPECT_EQ(m.downloadError(), c.error);
    EXPECT_FALSE(m.isDownloading());
    EXPECT_EQ(transfers.corvaneCalls + transfers.whisperCalls, 0);
  }
}

TEST_F(ModelDownloadTest, BoundaryValuesPassTheChecks) {
  physicalMemory = 5'500'000'000;
  capacity = 2'310'000'000;  // exactly 2.1 GB plus a tenth
  ModelManager& m = start();
  touch(corvaneModels() / "cohere-transcribe" / "q8" / "cohere_encoder.mlmodelc" / "x");
  touch(corvaneModels() / "cohere-transcribe" / "q8" / "cohere_decoder_cache_external_v2.mlmodelc" /
        "x");
  touch(corvaneModels() / "cohere-transcribe" / "q8" / "vocab.json");
  EXPECT_FALSE(errorOf(download("cohere-transcribe")));
  EXPECT_TRUE(m.isModelDownloaded("cohere-transcribe"));
  EXPECT_FALSE(m.isDownloading());
  EXPECT_FALSE(m.downloadError());
}

TEST_F(ModelDownloadTest, ASecondStartIsRefusedAndTheRunningOneUntouched) {
  ModelManager& m = start();
  transfers.corvane = [this](CatalogueModel, ModelManager& manager) -> QCoro::Task<void> {
    manager.setDownloadProgress(0.3);
    co_await platform::async::sleepFor(clock, seconds(100));
  };
  const auto first = download("nemotron-streaming");
  const auto second = download("unknown-model");
  EXPECT_EQ(descriptionOf(errorOf(second)), "Download failed: Another model is still downloading");
  EXPECT_TRUE(m.isDownloading());
  EXPECT_EQ(m.downloadingModelName(), "nemotron-streaming");
  EXPECT_DOUBLE_EQ(m.downloadProgress(), 0.3);
  advanceAndSettle(clock, seconds(100));
  // The transfer returned without the files: the download is reported incomplete.
  EXPECT_EQ(descriptionOf(errorOf(first)),
            "Download failed: The download finished incomplete \u2014 please try again");
  EXPECT_EQ(m.downloadError(),
            "Download failed: The download finished incomplete \u2014 please try again");
  EXPECT_FALSE(m.isModelDownloaded("nemotron-streaming"));
  EXPECT_FALSE(m.isDownloading());
  EXPECT_FALSE(m.downloadingModelName());
}

// A hub out of reach is tried again after 2, 4 and 8 s, as any failure is: a network that comes
// back within those waits brings the model; one that stays away ends with what to check.
TEST_F(ModelDownloadTest, AHubOutOfReachIsTriedFourTimesBeforeSayingWhatToCheck) {
  const struct {
    const char* name;
    int reachableFromAttempt;  // 0: never
    std::vector<double> attemptsAt;
    std::optional<std::string> error;
  } cases[] = {
      {"never back",
       0,
       {0, 2, 6, 14},
       "Could not reach the model hub at 127.0.0.1:9. Check that this hub is running and "
       "answering, then try again. If you set REGISTRY_URL or MODEL_REGISTRY_URL, check that "
       "address."},
      {"back for the second attempt", 2, {0, 2}, std::nullopt},
      {"back for the last attempt", 4, {0, 2, 6, 14}, std::nullopt},
  };
  corvane::ModelRegistry::setBaseURL("http://127.0.0.1:9");
  for (const auto& c : cases) {
    ModelManager& m = start();
    std::vector<double> attemptsAt;
    const double began = sinceStart();
    transfers.whisperCalls = 0;
    transfers.whisper = [&](CatalogueModel model, ModelManager&,
                            std::stop_token) -> QCoro::Task<void> {
      attemptsAt.push_back(sinceStart() - began);
      if (c.reachableFromAttempt == 0 || transfers.whisperCalls < c.reachableFromAttempt) {
        throw platform::net::NetError(
            platform::net::NetErrorKind::cannotConnectToHost,
            "Could not connect to the server. (Failed to connect to 127.0.0.1 port 9 after 0 ms)");
      }
      touch(whisperModels() / model.internalName / "M.mlmodelc" / "x");
      defaults.set(ModelManager::larkspurPathsKey,
                   platform::store::DefaultsDictionary{{model.internalName, model.internalName}});
      co_return;
    };
    const auto task = download("openai_whisper-base");
    EXPECT_FALSE(task.isFinished()) << c.name;
    advanceAndSettle(clock, seconds(20));
    ASSERT_TRUE(task.isFinished()) << c.name;
    EXPECT_EQ(attemptsAt, c.attemptsAt) << c.name;
    EXPECT_EQ(m.downloadError(), c.error) << c.name;
    EXPECT_EQ(static_cast<bool>(errorOf(task)), c.error.has_value()) << c.name;
    EXPECT_EQ(m.isModelDownloaded("openai_whisper-base"), !c.error) << c.name;
    EXPECT_FALSE(m.isDownloading()) << c.name;
    fs::remove_all(whisperModels());
    defaults.set(ModelManager::larkspurPathsKey, platform::store::DefaultsDictionary{});
  }
  corvane::ModelRegistry::setBaseURL(std::string(corvane::ModelRegistry::kPublicHubURL));
}

TEST_F(ModelDownloadTest, AnUnknownNameKeepsThePreviousError) {
  physicalMemory = 1;
  ModelManager& m = start();
  download("cohere-transcribe");
  const auto task = download("unknown-model");
  EXPECT_EQ(descriptionOf(errorOf(task)), "Model not found in catalogue");
  EXPECT_EQ(m.downloadError(), cohereNeedsMoreMemoryMessage);
}

TEST_F(ModelDownloadTest, AFailedTransferLeavesItsTextAndResetsTheState) {
  ModelManager& m = start();
  transfers.corvane = [](CatalogueModel, ModelManager&) -> QCoro::Task<void> {
    throw platform::Error("The network went away.");
    co_return;
  };
  EXPECT_EQ(descriptionOf(errorOf(download("nemotron-streaming"))), "The network went away.");
  EXPECT_EQ(m.downloadError(), "The network went away.");
  EXPECT_FALSE(m.isDownloading());
  EXPECT_FALSE(m.isDownloadStalled());
}

// An engine's error that quotes the hub reaches the log and the Models page as one line of text.
TEST_F(ModelDownloadTest, AFailureQuotingTheHubIsLoggedAndShownEscaped) {
  platform::log::ScopedCaptureSink sink;
  ModelManager& m = start();
  transfers.corvane = [](CatalogueModel, ModelManager&) -> QCoro::Task<void> {
    throw platform::Error("The hub said <html>\r\n[ERROR] forged\x1b[31m");
    co_return;
  };
  errorOf(download("nemotron-streaming"));
  const std::string shown = "The hub said <html>\\r\\n[ERROR] forged\\x1b[31m";
  EXPECT_EQ(m.downloadError(), shown);
  std::vector<std::string> failures;
  for (const auto& record : sink.records()) {
    if (record.message.starts_with("Download of ")) failures.push_back(record.message);
  }
  EXPECT_EQ(failures, std::vector<std::string>{"Download of nemotron-streaming failed: " + shown});
}

const struct StorageSizeCase {
  const char* text;
  std::optional<std::uint64_t> bytes;
} kStorageSizes[] = {
    {"1.6 GB", 1'600'000'000},
    {"500 mb", 500'000'000},
    {"12 KB", 12'000},
    {"  2   MB ", 2'000'000},
    {"+1.5 GB", 1'500'000'000},
    {"2e1 MB", 20'000'000},
    {"0x1p4 KB", 16'000},
    {".5 KB", 500},
    {"20000000000 GB", std::numeric_limits<std::uint64_t>::max()},
    {"1,5 GB", std::nullopt},
    {"1.6\tGB", std::nullopt},
    {"-1 GB", std::nullopt},
    {"--1 GB", std::nullopt},
    {"inf GB", std::nullopt},
    {"nan MB", std::nullopt},
    {"500MB", std::nullopt},
    {"1 TB", std::nullopt},
    {"x MB", std::nullopt},
    {"1 2 MB", std::nullopt},
    {"", std::nullopt},
};

TEST(StorageSize, ParsesNumberAndDecimalUnit) {
  for (const auto& c : kStorageSizes)
    EXPECT_EQ(ModelManager::storageSizeInBytes(c.text), c.bytes) << c.text;
}

TEST(StorageSize, ReadsAlikeUnderADecimalCommaLocale) {
  const platform::testing::DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << locale.whyInactive();
  for (const auto& c : kStorageSizes)
    EXPECT_EQ(ModelManager::storageSizeInBytes(c.text), c.bytes) << c.text;
}

TEST_F(ModelDownloadTest, ADecimalCommaLocaleKeepsTheFreeSpaceCheck) {
  const platform::testing::DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << locale.whyInactive();
  const struct {
    const char* name;
    std::uint64_t capacity;
    const char* needed;
    const char* shortfall;
  } cases[] = {
      {"cohere-transcribe", 2'309'999'999, "2.1 GB", "1 byte"},
      {"openai_whisper-large-v3-v20240930", 1'000'000'000, "1.6 GB", "760 MB"},
      {"openai_whisper-large-v3-v20240930", 1'000'000, "1.6 GB", "1.76 GB"},
  };
  for (const auto& c : cases) {
    capacity = c.capacity;
    ModelManager& m = start();
    const auto task = download(c.name);
    const std::string error = std::string("Not enough free disk space: ") + c.needed +
                              " is needed plus a little headroom (" + c.shortfall +
                              " short). Free up space and try again.";
    EXPECT_EQ(descriptionOf(errorOf(task)), "Download failed: " + error) << c.name;
    EXPECT_EQ(m.downloadError(), error);
    EXPECT_EQ(transfers.corvaneCalls + transfers.whisperCalls, 0);
  }
}

TEST_F(ModelDownloadTest, ASizeBeyondSixtyFourBitsIsRefusedForLackOfSpace) {
  writeCatalogue({catalogueEntry("boundless", corvane, std::nullopt, "20000000000 GB")});
  capacity = 1'000'000'000'000;
  ModelManager& m = start();
  const auto task = download("boundless");
  EXPECT_EQ(m.downloadError(),
            "Not enough free disk space: 20000000000 GB is needed plus a little headroom "
            "(18446743073.71 GB short). Free up space and try again.");
  EXPECT_TRUE(errorOf(task));
  EXPECT_EQ(transfers.corvaneCalls, 0);
}

TEST_F(ModelDownloadTest, OnlyAProgressIncreaseStampsTheTime) {
  ModelManager& m = start();
  const struct {
    double progress;
    double at;
    double stamped;
  } steps[] = {{0.2, 1, 1}, {0.2, 2, 1}, {0.1, 3, 1}, {0.3, 4, 4}};
  for (const auto& s : steps) {
    clock.advanceTo(Instant{seconds(s.at)});
    m.setDownloadProgress(s.progress);
    EXPECT_EQ(m.lastProgressIncrease(), Instant{seconds(s.stamped)}) << s.progress;
  }
}

TEST_F(ModelDownloadTest, StallFlagRisesAfterTwelveSecondsAndGrowthClearsIt) {
  ModelManager& m = start();
  ModelManager* raw = &m;
  transfers.corvane = [this, raw](CatalogueModel, ModelManager&) -> QCoro::Task<void> {
    co_await platform::async::sleepFor(clock, seconds(30));
    raw->setDownloadProgress(0.5);
    co_await platform::async::sleepFor(clock, seconds(100));
  };
  download("nemotron-streaming");
  advanceAndSettle(clock, seconds(11.9));
  EXPECT_FALSE(m.isDownloadStalled());
  advanceAndSettle(clock, seconds(0.2));  // the tick at 12 s
  EXPECT_TRUE(m.isDownloadStalled());
  advanceAndSettle(clock, seconds(30 - 12.1));
  EXPECT_FALSE(m.isDownloadStalled());
  advanceAndSettle(clock, seconds(13));
  EXPECT_TRUE(m.isDownloadStalled());
  advanceAndSettle(clock, seconds(100));
  EXPECT_FALSE(m.isDownloadStalled());  // the stop clears it
  EXPECT_FALSE(m.isDownloading());
}

class DownloadAttemptsTest : public ModelDownloadTest {
 protected:
  DetachedTask<void> attempts(std::function<QCoro::Task<void>(std::stop_token)> operation) {
    auto task = DetachedTask<void>::start(
        [this, operation] { return manager->runDownloadAttempts(operation); });
    settle();
    return task;
  }
  std::vector<double> startedAt;
};

TEST_F(DownloadAttemptsTest, FourAttemptsTwoFourAndEightSecondsApartThenTheLastError) {
  start();
  const auto task = attempts([this](std::stop_token) -> QCoro::Task<void> {
    startedAt.push_back(sinceStart());
    throw platform::Error("failure " + std::to_string(startedAt.size()));
    co_return;
  });
  advanceAndSettle(clock, seconds(20));
  EXPECT_EQ(startedAt, (std::vector<double>{0, 2, 6, 14}));
  EXPECT_EQ(descriptionOf(errorOf(task)), "failure 4");
}

// The application quits between two attempts: the wait for the next one ends it, with the manager
// untouched.
TEST_F(DownloadAttemptsTest, AManagerGoneBeforeTheRetryEndsTheAttempts) {
  start();
  const auto task = attempts([this](std::stop_token) -> QCoro::Task<void> {
    startedAt.push_back(sinceStart());
    throw platform::Error("offline");
    co_return;
  });
  manager.reset();
  advanceAndSettle(clock, seconds(20));
  EXPECT_EQ(startedAt.size(), 1u);
  EXPECT_TRUE(testing::endedWith<platform::CancellationError>(task));
}

TEST_F(DownloadAttemptsTest, ASuccessfulRetryHidesTheEarlierError) {
  start();
  const auto task = attempts([this](std::stop_token) -> QCoro::Task<void> {
    startedAt.push_back(sinceStart());
    if (startedAt.size() == 1) throw platform::Error("first");
    co_return;
  });
  advanceAndSettle(clock, seconds(5));
  ASSERT_TRUE(task.isFinished());
  EXPECT_FALSE(errorOf(task));
  EXPECT_EQ(startedAt.size(), 2u);
  EXPECT_EQ(clock.pendingAlarmCount(), 0u);  // no watchdog left behind
}

TEST_F(DownloadAttemptsTest, AnAttemptWithoutProgressIsCancelledAndRetriedWithAFreshWindow) {
  ModelManager& m = start();
  std::vector<double> cancelledAt;
  const auto task = attempts([&](std::stop_token stop) -> QCoro::Task<void> {
    startedAt.push_back(sinceStart());
    if (startedAt.size() > 1) co_return;
    try {
      co_await platform::async::sleepFor(clock, seconds(1000), stop);
    } catch (const platform::CancellationError&) {
      cancelledAt.push_back(sinceStart());
      throw;
    }
  });
  advanceAndSettle(clock, seconds(60));
  ASSERT_EQ(cancelledAt.size(), 1u);
  EXPECT_GE(cancelledAt[0], 45);
  EXPECT_LE(cancelledAt[0], 50);
  EXPECT_EQ(startedAt, (std::vector<double>{0, cancelledAt[0] + 2}));
  EXPECT_EQ(m.lastProgressIncrease(), Instant{seconds(cancelledAt[0] + 2)});
  EXPECT_FALSE(errorOf(task));
}

TEST_F(DownloadAttemptsTest, SteadyProgressIsNeverCancelled) {
  ModelManager& m = start();
  const auto task = attempts([&](std::stop_token stop) -> QCoro::Task<void> {
    startedAt.push_back(sinceStart());
    for (int step = 1; step <= 10; ++step) {
      co_await platform::async::sleepFor(clock, seconds(44), stop);
      m.setDownloadProgress(step / 10.0);
    }
  });
  advanceAndSettle(clock, seconds(500));
  ASSERT_TRUE(task.isFinished());
  EXPECT_FALSE(errorOf(task));
  EXPECT_EQ(startedAt.size(), 1u);
}

TEST_F(ModelDownloadTest, WhisperDownloadsRunThroughTheAttempts) {
  ModelManager& m = start();
  transfers.whisper = [this](CatalogueModel model, ModelManager&,
                             std::stop_token) -> QCoro::Task<void> {
    if (transfers.whisperCalls == 1) throw platform::Error("flaky");
    touch(whisperModels() / model.internalName / "M.mlmodelc" / "x");
    defaults.set(ModelManager::larkspurPathsKey,
                 platform::store::DefaultsDictionary{{model.internalName, model.internalName}});
    co_return;
  };
  const auto task = download("openai_whisper-base");
  advanceAndSettle(clock, seconds(3));
  ASSERT_TRUE(task.isFinished());
  EXPECT_FALSE(errorOf(task));
  EXPECT_EQ(transfers.whisperCalls, 2);
  EXPECT_TRUE(m.isModelDownloaded("openai_whisper-base"));
  EXPECT_FALSE(m.downloadError());
}

}  // namespace
}  // namespace sayl

namespace sayl {
namespace {

class ProgressReportTest : public sayl::testing::ModelManagerFixture {};

TEST_F(ProgressReportTest, ScaledReportsShowOnlyVisibleStepsAndNeverGoBack) {
  ModelManager& m = start();
  const struct {
    double fraction;
    double factor;
    double shown;
  } reports[] = {
      {0.125, 2.0, 0.25}, {0.12575, 2.0, 0.25},  // 0.2515 is only 0.0015 more
      {0.1, 2.0, 0.25},   {0.999, 1.0, 0.999},  {1.0, 1.0, 1.0},
  };
  for (const auto& r : reports) {
    m.reportScaledProgress(r.fraction, r.factor);
    platform::async::testing::settle();
    EXPECT_DOUBLE_EQ(m.downloadProgress(), r.shown) << r.fraction;
  }
}

TEST_F(ProgressReportTest, ScaledReportsAreCappedAtOne) {
  ModelManager& m = start();
  m.reportScaledProgress(0.6, 2.0);
  platform::async::testing::settle();
  EXPECT_DOUBLE_EQ(m.downloadProgress(), 1.0);
}

TEST_F(ProgressReportTest, ReportsArriveFromAnyThread) {
  ModelManager& m = start();
  std::thread([&] {
    m.reportScaledProgress(0.225, 2.0);
    m.reportScaledProgress(0.1, 2.0);
  }).join();
  platform::async::testing::settle();
  EXPECT_DOUBLE_EQ(m.downloadProgress(), 0.45);
}

// A Whisper model's files fill the bar from a tenth to nine tenths.
TEST_F(ProgressReportTest, WhisperReportsFillFromATenthToNineTenths) {
  const struct {
    double fraction;
    double shown;
  } reports[] = {{0, 0.1}, {0.5, 0.5}, {1, 0.9}};
  for (const auto& r : reports) {
    ModelManager& m = start();
    m.reportWhisperProgress(r.fraction);
    platform::async::testing::settle();
    EXPECT_DOUBLE_EQ(m.downloadProgress(), r.shown) << r.fraction;
  }
}

TEST_F(ProgressReportTest, AReportAfterTheManagerIsGoneIsDropped) {
  ModelManager& m = start();
  m.reportScaledProgress(0.5, 1.0);
  manager.reset();
  platform::async::testing::settle();  // must not touch the destroyed manager
  SUCCEED();
}

}  // namespace
}  // namespace sayl
