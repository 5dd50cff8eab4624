#include "engine/diarization/lseend/lseend_feature_provider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>

#include "engine/diarization/lseend/testing/scripted_lseend_model.h"
#include "platform/testing/temporary_folder.h"
#include "platform/text/number_text.h"

namespace corvane::lseend_feature_provider_test {
namespace {

using testing::smallLseendMetadata;

// Two tones over noise at 8 kHz, turning on and off so the running mean keeps moving.
std::vector<float> tonesAndNoise(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 0.02f);
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / 8000.0;
    const double low = (i / 1200) % 2 == 0 ? 0.5 : 0.0;
    const double high = (i / 1700) % 3 == 0 ? 0.3 : 0.0;
    samples[i] = static_cast<float>(low * std::sin(2 * M_PI * 300 * t) +
                                    high * std::sin(2 * M_PI * 1900 * t)) +
                 noise(random);
  }
  return samples;
}

struct Window {
  std::vector<float> features;
  std::vector<float> mask;
  std::int64_t warmup;
  friend bool operator==(const Window&, const Window&) = default;
};

std::vector<Window> drainWindows(LSEENDFeatureProvider& session) {
  std::vector<Window> windows;
  while (const LSEENDInput* input = session.emitNextChunk()) {
    const auto& features = *input->melFeatures();
    const auto& mask = *input->decoderMask();
    windows.push_back(
        {std::vector<float>(features.data<float>(), features.data<float>() + features.count()),
         std::vector<float>(mask.data<float>(), mask.data<float>() + mask.count()),
         input->warmupFrames()});
  }
  return windows;
}

TEST(StreamingChunkQueueTest, WindowsOverlapByTheContextAndTheFrontIsDroppedWhenItMustGrow) {
  StreamingChunkQueue queue(3, 2, 1, 2);  // chunks of 3 items of 2 values, context 2 + 1
  EXPECT_EQ(queue.unread().size(), 4u);
  EXPECT_FALSE(queue.isEmpty());
  EXPECT_EQ(queue.readyChunks(), 0);
  std::vector<float> values(20);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i + 1);
  queue.append(values);  // 24 values: (24 - 6) / 6 = 3 chunks
  EXPECT_EQ(queue.readyChunks(), 3);
  const auto first = queue.popWindow();
  ASSERT_TRUE(first);
  EXPECT_EQ(std::vector<float>(first->begin(), first->end()),
            (std::vector<float>{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  const auto rest = queue.popAllChunks();
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->size(), 2u * 6u + 6u);
  EXPECT_EQ(rest->front(), 3.0f);
  EXPECT_FALSE(queue.popWindow());
  EXPECT_EQ(queue.unread().size(), 6u);

  // Growing past the reserved room drops what was read and keeps what was not.
  const std::vector<float> more(40, 9.0f);
  queue.append(more);
  EXPECT_EQ(queue.head(), 0);
  EXPECT_EQ(queue.unread().front(), 15.0f);
  EXPECT_EQ(queue.unread().size(), 46u);

  queue.reset();
  EXPECT_EQ(std::vector<float>(queue.unread().begin(), queue.unread().end()),
            std::vector<float>(4, 0.0f));
}

TEST(LSEENDFeatureProviderTest, PiecesOfAnySizeGiveTheWindowsOfTheWholeSignal) {
  const auto metadata = smallLseendMetadata(3);
  const auto signal = tonesAndNoise(16000, 1);
  LSEENDFeatureProvider whole(metadata);
  whole.enqueueAudio(signal, std::nullopt, true);
  whole.drainRightContextWithSilence(true);
  const auto expected = drainWindows(whole);
  ASSERT_EQ(expected.size(), 26u);
  EXPECT_EQ(expected[0].warmup, 3);
  EXPECT_EQ(expected[0].mask, (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(expected[1].warmup, 0);

  for (const std::size_t piece : {1u, 160u, 333u, 16000u}) {
    SCOPED_TRACE(piece);
    LSEENDFeatureProvider session(metadata);
    std::vector<Window> windows;
    for (std::size_t start = 0; start < signal.size(); start += piece) {
      const std::size_t count = std::min(piece, signal.size() - start);
      session.enqueueAudio(std::span(signal).subspan(start, count), std::nullopt, piece % 2 == 0);
      if (piece != 1) {
        const auto some = drainWindows(session);
        windows.insert(windows.end(), some.begin(), some.end());
      }
    }
    session.drainRightContextWithSilence(true);
    const auto last = drainWindows(session);
    windows.insert(windows.end(), last.begin(), last.end());
    EXPECT_EQ(windows, expected);
  }
}

TEST(LSEENDFeatureProviderTest, FramesAreTheNumpyLogMelLessItsRunningMean) {
  const auto metadata = smallLseendMetadata();
  const auto signal = tonesAndNoise(6400, 2);
  LSEENDFeatureProvider session(metadata);
  session.enqueueAudio(signal, std::nullopt, true);
  session.drainRightContextWithSilence(true);
  // The snapshot owns the queue the span looks into, so it has to outlive the span.
  const LSEENDFeatureProvider::Snapshot snapshot = session.inspect();
  const auto queued = snapshot.melQueue.unread();
  const std::size_t left = static_cast<std::size_t>(metadata.contextSize * metadata.nMels);
  const std::vector<float> frames(queued.begin() + static_cast<std::ptrdiff_t>(left), queued.end());

  const platform::testing::TemporaryFolder folder;
  const auto input = folder.path() / "signal.f32";
  const auto output = folder.path() / "frames.f32";
  std::ofstream(input, std::ios::binary)
      .write(reinterpret_cast<const char*>(signal.data()),
             static_cast<std::streamsize>(signal.size() * sizeof(float)));
  const std::string command = std::string("/usr/bin/python3 '") + SAYL_LSEEND_FEATURES_REFERENCE +
                              "' '" + input.string() + "' '" + output.string() +
                              "' 8000 256 200 80 8";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(output, std::ios::binary | std::ios::ate);
  std::vector<float> reference(static_cast<std::size_t>(in.tellg()) / sizeof(float));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(reference.data()),
          static_cast<std::streamsize>(reference.size() * sizeof(float)));

  // The reference ends with the signal's centre padding; the session's silence goes on further.
  ASSERT_EQ(reference.size(), 81u * 8u);
  ASSERT_GE(frames.size(), reference.size());
  for (int m = 0; m < 8; ++m) EXPECT_EQ(frames[static_cast<std::size_t>(m)], 0.0f);
  double worst = 0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    worst = std::max(worst, std::fabs(static_cast<double>(frames[i]) - reference[i]));
  }
  EXPECT_LT(worst, 2e-4);
}

TEST(LSEENDFeatureProviderTest, NothingIsReadyBeforeAWholeWindowAndResetLeavesOnlyTheContext) {
  const auto metadata = smallLseendMetadata();
  LSEENDFeatureProvider session(metadata);
  session.enqueueAudio(tonesAndNoise(700, 3), std::nullopt, true);
  EXPECT_EQ(session.readyChunks(), 0);
  EXPECT_EQ(session.emitNextChunk(), nullptr);
  session.enqueueAudio(tonesAndNoise(2000, 4), std::nullopt, true);
  EXPECT_GT(session.readyChunks(), 0);
  ASSERT_NE(session.emitNextChunk(), nullptr);

  session.reset();
  const auto state = session.inspect();
  EXPECT_EQ(session.readyChunks(), 0);
  EXPECT_EQ(std::vector<float>(state.melQueue.unread().begin(), state.melQueue.unread().end()),
            std::vector<float>(3 * 8, 0.0f));
  EXPECT_EQ(state.audioQueue.unread().size(), 128u);
  EXPECT_EQ(state.cmnCount, 0);
  EXPECT_EQ(state.cmnMean, std::vector<float>(8, 0.0f));
  EXPECT_EQ(state.decoderMaskEnd, 0);
}

TEST(LSEENDFeatureProviderTest, DrainingWholeChunksAddsOnlyTheFlushRoundedToChunks) {
  const auto metadata = smallLseendMetadata();
  LSEENDFeatureProvider session(metadata);
  // flush: 80 × (1 × 2 + 3) + 128 = 528 samples; an audio chunk is 640, its context 176.
  EXPECT_EQ(session.flushSampleCount(), 528);
  session.enqueueAudio(tonesAndNoise(2 * 640 + 176 - 128, 5), std::nullopt, false);
  session.drainRightContextWithSilence(false);
  EXPECT_EQ(session.inspect().audioQueue.unread().size(), 3u * 640u + 176u);
}

TEST(LSEENDFeatureProviderTest, WithoutADelayEveryFrameIsValid) {
  LSEENDFeatureProvider session(smallLseendMetadata(0));
  session.enqueueAudio(tonesAndNoise(4000, 6), std::nullopt, true);
  const auto windows = drainWindows(session);
  ASSERT_FALSE(windows.empty());
  for (const Window& window : windows) {
    EXPECT_EQ(window.warmup, 0);
    EXPECT_EQ(window.mask, std::vector<float>(4, 1.0f));
  }
}

TEST(LSEENDFeatureProviderTest, ARollBackRestoresQueuesStatisticsAndModelState) {
  const auto metadata = smallLseendMetadata();
  LSEENDFeatureProvider session(metadata);
  session.enqueueAudio(tonesAndNoise(3000, 7), std::nullopt, true);
  drainWindows(session);
  session.inspect().state.encRetKv->setValue(3, 0.75);
  const auto before = session.inspect();
  const std::vector<float> melBefore(before.melQueue.unread().begin(),
                                     before.melQueue.unread().end());
  const std::vector<float> audioBefore(before.audioQueue.unread().begin(),
                                       before.audioQueue.unread().end());
  const auto snapshot = session.takeSnapshot();

  session.enqueueAudio(tonesAndNoise(5000, 8), std::nullopt, true);
  session.drainRightContextWithSilence(true);
  drainWindows(session);
  session.inspect().state.encRetKv->setValue(3, -2.0);

  session.rollback(snapshot, false);
  const auto after = session.inspect();
  EXPECT_EQ(std::vector<float>(after.melQueue.unread().begin(), after.melQueue.unread().end()),
            melBefore);
  EXPECT_EQ(std::vector<float>(after.audioQueue.unread().begin(), after.audioQueue.unread().end()),
            audioBefore);
  EXPECT_EQ(after.cmnMean, before.cmnMean);
  EXPECT_EQ(after.cmnCount, before.cmnCount);
  EXPECT_EQ(after.decoderMaskEnd, before.decoderMaskEnd);
  EXPECT_EQ(after.state.encRetKv->value(3), 0.75);
  EXPECT_EQ(session.readyChunks(), 0);
}

TEST(LSEENDFeatureProviderTest, AudioAtAnotherRateIsResampledToTheModels) {
  const auto metadata = smallLseendMetadata();
  LSEENDFeatureProvider session(metadata);
  session.enqueueAudio(std::vector<float>(1600, 0.1f), 16000.0, false);
  EXPECT_NEAR(static_cast<double>(session.inspect().audioQueue.unread().size()), 128 + 800, 2);
}

}  // namespace
}  // namespace corvane::lseend_feature_provider_test
