#include "whisper/shell/live_audio_processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio/testing/fake_audio_system.h"
#include "whisper/core/logging.h"

namespace live_audio_processor_test {
namespace {

using larkspur::LiveAudioProcessor;
using platform::audio::testing::FakeAudioSystem;

class LiveAudioProcessorTest : public ::testing::Test {
 protected:
  platform::audio::DeviceId addInput(const std::string& uid, double rate, std::uint32_t channels,
                                     float amplitude) {
    const auto id = audio.addDevice(
        {.uid = uid, .name = uid + " microphone", .inputChannels = channels, .sampleRate = rate});
    audio.setSignal(id, FakeAudioSystem::sine(440, rate, amplitude));
    return id;
  }

  FakeAudioSystem audio;
};

// The debug lines the engine's logger writes while `run` runs.
template <typename Run>
std::vector<std::string> debugLinesDuring(Run run) {
  using ferrowind::Logging;
  std::vector<std::string> lines;
  Logging::shared().setLoggingCallback([&](const std::string& line) { lines.push_back(line); });
  Logging::shared().setLogLevel(Logging::LogLevel::debug);
  run();
  Logging::shared().setLoggingCallback(nullptr);
  Logging::shared().setLogLevel(Logging::LogLevel::none);
  return lines;
}

// How many times the signal crosses zero upwards.
std::size_t upwardCrossings(const std::vector<float>& samples) {
  std::size_t crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
  }
  return crossings;
}

TEST_F(LiveAudioProcessorTest, EachDeliveredBufferIsConvertedOnceAndStoredWithItsEnergy) {
  const auto microphone = addInput("usb", 48000, 2, 0.5f);
  LiveAudioProcessor processor(audio);
  std::mutex seen;
  std::size_t delivered = 0;
  processor.startRecordingLive(microphone, [&](const std::vector<float>& samples) {
    const std::lock_guard lock(seen);
    delivered += samples.size();
  });
  audio.deliver(microphone, 3 * 48000);
  const std::vector<float> samples = processor.audioSamples();
  // Three seconds, less the resampler's delay (a few tens of milliseconds); a buffer fed twice
  // would add more, and repeated stretches would break the tone's rhythm.
  EXPECT_LE(samples.size(), 48000u);
  EXPECT_GE(samples.size(), 48000u - 1000);
  EXPECT_NEAR(static_cast<double>(upwardCrossings(samples)),
              440.0 * static_cast<double>(samples.size()) / 16000, 2);
  EXPECT_EQ(delivered, samples.size());
  const auto energies = processor.audioEnergy();
  ASSERT_EQ(energies.size(), 3u * 48000 / 1600);
  EXPECT_EQ(energies[0].rel, 0.0f);
  EXPECT_NEAR(energies[10].avg, 0.5 / std::numbers::sqrt2, 0.01);
  EXPECT_NEAR(energies[10].max, 0.5, 0.01);
  EXPECT_EQ(processor.relativeEnergy().size(), energies.size());
}

TEST_F(LiveAudioProcessorTest, AnEngineRateDeviceGivesItsFirstChannelAsItIs) {
  const auto microphone = addInput("headset", 16000, 2, 0.25f);
  LiveAudioProcessor processor(audio);
  processor.startRecordingLive(microphone, nullptr);
  audio.deliver(microphone, 3200);
  const std::vector<float> samples = processor.audioSamples();
  ASSERT_EQ(samples.size(), 3200u);
  const auto expected = FakeAudioSystem::sine(440, 16000, 0.25f);
  for (std::uint64_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], expected(i, 0)) << i;
}

TEST_F(LiveAudioProcessorTest, RelativeEnergyIsMeasuredAgainstTheQuietestRecentBuffer) {
  LiveAudioProcessor processor(audio);
  processor.processBuffer(std::vector<float>(1600, 0.01f));
  processor.processBuffer(std::vector<float>(1600, 0.1f));
  processor.setInputSuppressed(true);
  const auto microphone = addInput("usb", 16000, 1, 0.5f);
  processor.resumeRecordingLive(microphone, nullptr);
  audio.deliver(microphone, 1600);
  processor.setInputSuppressed(false);
  processor.processBuffer(std::vector<float>(1600, 0.01f));
  const auto energies = processor.audioEnergy();
  ASSERT_EQ(energies.size(), 4u);
  EXPECT_EQ(energies[0].rel, 0.0f);
  EXPECT_NEAR(energies[1].rel, 0.5f, 1e-5);
  EXPECT_EQ(energies[2], larkspur::AudioEnergy{});
  // The silent buffer set the reference to its floor, -160 dB.
  EXPECT_NEAR(energies[3].rel, 0.75f, 1e-5);
  const auto samples = processor.audioSamples();
  ASSERT_EQ(samples.size(), 6400u);
  for (std::size_t i = 3200; i < 4800; ++i) ASSERT_EQ(samples[i], 0.0f) << i;
}

TEST_F(LiveAudioProcessorTest, PausingResumingAndStoppingKeepOrReplaceTheCapture) {
  const auto usb = addInput("usb", 16000, 1, 0.5f);
  const auto headset = addInput("headset", 16000, 1, 0.5f);
  LiveAudioProcessor processor(audio);
  processor.startRecordingLive(usb, nullptr);
  audio.deliver(usb, 1600);
  processor.pauseRecording();
  EXPECT_EQ(audio.runningCaptureCount(), 0u);
  processor.resumeRecordingLive(usb, nullptr);
  EXPECT_EQ(audio.runningCaptureCount(), 1u);
  // Another device: a new capture, the stores go on.
  processor.resumeRecordingLive(headset, nullptr);
  EXPECT_EQ(audio.openCaptureCount(), 1u);
  audio.deliver(headset, 1600);
  EXPECT_EQ(processor.audioSamples().size(), 3200u);
  processor.stopRecording();
  processor.stopRecording();
  EXPECT_EQ(audio.openCaptureCount(), 0u);
  // The device of the last start, with nothing left to start: nothing happens.
  processor.resumeRecordingLive(usb, nullptr);
  EXPECT_EQ(audio.openCaptureCount(), 0u);
  EXPECT_EQ(processor.audioSamples().size(), 3200u);
  processor.startRecordingLive(headset, nullptr);
  EXPECT_TRUE(processor.audioSamples().empty());
  EXPECT_TRUE(processor.audioEnergy().empty());
}

TEST_F(LiveAudioProcessorTest, PurgingKeepsTheNewestSamples) {
  struct Case {
    std::int64_t keep;
    std::size_t left;
  };
  for (const Case c : {Case{16000, 16000}, Case{50000, 40000}, Case{0, 0}, Case{-5, 0}}) {
    LiveAudioProcessor processor(audio);
    std::vector<float> samples(40000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i);
    processor.processBuffer(samples);
    processor.purgeAudioSamples(c.keep);
    const auto left = processor.audioSamples();
    ASSERT_EQ(left.size(), c.left) << c.keep;
    if (!left.empty()) {
      EXPECT_EQ(left.back(), 39999.0f);
    }
    EXPECT_EQ(processor.audioEnergy().size(), 1u);
  }
}

// Every 20 buffers of 1600 samples, the size and the newest record (rel, avg, max, min).
TEST_F(LiveAudioProcessorTest, TheSizeLineComesEveryTwoSecondsWithTheNewestEnergy) {
  LiveAudioProcessor processor(audio);
  std::vector<float> halfSilent(1600);
  for (std::size_t i = 0; i < halfSilent.size(); i += 2) halfSilent[i] = 1.0f;
  const auto lines = debugLinesDuring([&] {
    for (int i = 0; i < 19; ++i) processor.processBuffer(std::vector<float>(1600, 0.9f));
    // Quieter than the reference: a relative energy of 0.
    processor.processBuffer(halfSilent);
    processor.processBuffer(halfSilent);
  });
  EXPECT_EQ(lines,
            std::vector<std::string>{"Current audio size: 32000 samples, most recent buffer: "
                                     "1600 samples, most recent energy: (0.0, 0.70710677, "
                                     "1.0, 0.0)"});
}

TEST_F(LiveAudioProcessorTest, DevicesAreTheInputsAndAMissingDeviceFailsTheStart) {
  const auto usb = addInput("usb", 48000, 2, 0.5f);
  audio.addDevice({.uid = "speakers", .name = "Speakers", .inputChannels = 0, .outputChannels = 2});
  EXPECT_EQ(LiveAudioProcessor::getAudioDevices(audio),
            (std::vector<larkspur::AudioDevice>{{usb, "usb microphone"}}));
  LiveAudioProcessor processor(audio);
  EXPECT_ANY_THROW(processor.startRecordingLive(usb + 100, nullptr));
  EXPECT_EQ(audio.openCaptureCount(), 0u);
  EXPECT_THROW(processor.setMinBufferLength(0), std::invalid_argument);
}

TEST_F(LiveAudioProcessorTest, SettingUpAnAudioSessionOnlySaysLinuxHasNone) {
  const auto usb = addInput("usb", 16000, 1, 0.5f);
  LiveAudioProcessor processor(audio);
  const auto lines =
      debugLinesDuring([&] { EXPECT_NO_THROW(processor.setupAudioSessionForDevice()); });
  EXPECT_EQ(lines,
            std::vector<std::string>{
                "Linux has no audio session to set up; the sound server routes the capture"});
  // Nothing was opened, and capture starts as it would without the call.
  EXPECT_EQ(audio.openCaptureCount(), 0u);
  processor.startRecordingLive(usb, nullptr);
  audio.deliver(usb, 1600);
  EXPECT_EQ(processor.audioSamples().size(), 1600u);
}

TEST_F(LiveAudioProcessorTest, AStreamCarriesTheBuffersAndItsEndStopsCapture) {
  const auto usb = addInput("usb", 16000, 1, 0.5f);
  LiveAudioProcessor processor(audio);
  {
    auto [stream, continuation] = processor.startStreamingRecordingLive(usb);
    audio.deliver(usb, 3200);
    for (int i = 0; i < 2; ++i) {
      const auto buffer = stream.next();
      ASSERT_TRUE(buffer);
      EXPECT_EQ(buffer->size(), 1600u);
    }
    EXPECT_EQ(audio.runningCaptureCount(), 1u);
  }
  // The reader let go: capture ends and buffers go nowhere.
  EXPECT_EQ(audio.openCaptureCount(), 0u);
  processor.processBuffer(std::vector<float>(1600, 0.1f));

  auto [failed, failedContinuation] = processor.startStreamingRecordingLive(usb + 100);
  EXPECT_ANY_THROW(failed.next());

  auto [finished, finishedContinuation] = processor.startStreamingRecordingLive(usb);
  audio.deliver(usb, 1600);
  finishedContinuation.finish();
  EXPECT_EQ(audio.openCaptureCount(), 0u);
  EXPECT_TRUE(finished.next());
  EXPECT_FALSE(finished.next());
}

}  // namespace
}  // namespace live_audio_processor_test
