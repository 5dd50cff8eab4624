#include "platform/audio/testing/fake_audio_system.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/testing/goertzel.h"
#include "platform/clock/virtual_clock.h"

namespace platform::audio::testing {
namespace {

class FakeAudioSystemTest : public ::testing::Test {
 protected:
  FakeAudioSystemTest() : system_(&clock_) {
    mic_ = system_.addDevice({.uid = "mic", .name = "Built-in Microphone", .builtIn = true});
    headset_ = system_.addDevice({.uid = "bt",
                                  .name = "Headset",
                                  .inputChannels = 1,
                                  .outputChannels = 2,
                                  .sampleRate = 16000,
                                  .bluetooth = true});
    speakers_ = system_.addDevice(
        {.uid = "speakers", .name = "Speakers", .inputChannels = 0, .outputChannels = 2});
    system_.setDefaultDevice(DeviceScope::input, mic_);
    system_.setDefaultDevice(DeviceScope::output, speakers_);
  }

  // Opens a capture that records every chunk and device change.
  std::unique_ptr<CaptureStream> capture(DeviceId device, std::uint32_t chunkFrames = 2048) {
    return system_.openCapture({.device = device, .chunkFrames = chunkFrames},
                               {.onChunk = [this](auto chunk) { chunks_.push_back(chunk); },
                                .onDeviceChange = [this] { ++changes_; }});
  }

  clock::VirtualClock clock_;
  FakeAudioSystem system_;
  DeviceId mic_, headset_, speakers_;
  std::vector<std::shared_ptr<PcmBuffer>> chunks_;
  int changes_ = 0;
};

TEST_F(FakeAudioSystemTest, ListsInputsBeforeOutputsAndFindsDevicesByScope) {
  std::vector<std::string> uids;
  for (const DeviceInfo& info : system_.devices()) uids.push_back(info.uid);
  EXPECT_EQ(uids, (std::vector<std::string>{"mic", "bt", "speakers"}));
  EXPECT_EQ(system_.devices(DeviceScope::input).size(), 2u);
  EXPECT_EQ(system_.deviceID("speakers", DeviceScope::output), speakers_);
  EXPECT_EQ(system_.deviceID("speakers", DeviceScope::input), std::nullopt);
  EXPECT_EQ(system_.deviceID("gone", DeviceScope::input), std::nullopt);
  EXPECT_EQ(system_.defaultDeviceInfo(DeviceScope::input)->name, "Built-in Microphone");
  EXPECT_TRUE(system_.device(headset_)->isBluetooth);
  EXPECT_TRUE(system_.device(mic_)->isBuiltIn);
}

TEST_F(FakeAudioSystemTest, ReportsChangesToSubscribersUntilTheSubscriptionEnds) {
  std::vector<DeviceEvent> events;
  auto subscription = system_.subscribe([&](const DeviceEvent& e) { events.push_back(e); });
  const DeviceId usb = system_.addDevice({.uid = "usb", .name = "USB"});
  system_.setDefaultDevice(DeviceScope::input, usb);
  system_.setDefaultDevice(DeviceScope::input, usb);  // no change, no event
  system_.setNominalSampleRate(usb, 44100);
  system_.removeDevice(usb);
  using Kind = DeviceEvent::Kind;
  EXPECT_EQ(events, (std::vector<DeviceEvent>{{Kind::added, usb},
                                              {Kind::defaultInputChanged, 0},
                                              {Kind::changed, usb},
                                              {Kind::removed, usb},
                                              {Kind::defaultInputChanged, 0}}));
  EXPECT_EQ(system_.defaultDevice(DeviceScope::input), std::nullopt);
  subscription.reset();
  system_.addDevice({.uid = "late", .name = "Late"});
  EXPECT_EQ(events.size(), 5u);
}

TEST_F(FakeAudioSystemTest, RunningCaptureDeliversChunksOnTheClock) {
  system_.setSignal(mic_, FakeAudioSystem::sine(1000, 48000, 0.5f));
  auto stream = capture(mic_);
  EXPECT_EQ(*stream->format(), (AudioFormat{48000, 1}));
  clock_.advance(clock::seconds(0.5));
  EXPECT_TRUE(chunks_.empty());  // made stopped

  stream->start();
  EXPECT_TRUE(stream->isRunning());
  clock_.advance(clock::seconds(3 * 2048 / 48000.0));
  ASSERT_EQ(chunks_.size(), 3u);
  for (const auto& chunk : chunks_) {
    EXPECT_EQ(chunk->frameLength(), 2048u);
    EXPECT_EQ(chunk->format(), stream->format());  // the same format object every time
  }
  EXPECT_NEAR(goertzelPower(chunks_[1]->samples(0), 1000, 48000), 0.25 * 0.25, 0.01);

  stream->stop();
  clock_.advance(clock::seconds(1));
  EXPECT_EQ(chunks_.size(), 3u);
  EXPECT_FALSE(stream->isRunning());
}

TEST_F(FakeAudioSystemTest, StopAndDrainDeliverThePartialChunk) {
  auto stream = capture(mic_, 2048);
  stream->start();
  system_.deliver(mic_, 2048 + 300);
  ASSERT_EQ(chunks_.size(), 1u);
  stream->drain();
  ASSERT_EQ(chunks_.size(), 2u);
  EXPECT_EQ(chunks_[1]->frameLength(), 300u);
  system_.deliver(mic_, 100);
  stream->stop();
  ASSERT_EQ(chunks_.size(), 3u);
  EXPECT_EQ(chunks_[2]->frameLength(), 100u);
  stream->stop();  // nothing pending: nothing delivered
  EXPECT_EQ(chunks_.size(), 3u);
}

TEST_F(FakeAudioSystemTest, LosingTheDeviceIsReportedAndEndsDelivery) {
  auto stream = capture(headset_);
  stream->start();
  EXPECT_TRUE(stream->isStillUsable());
  system_.removeDevice(headset_);
  EXPECT_EQ(changes_, 1);
  EXPECT_FALSE(stream->isStillUsable());
  clock_.advance(clock::seconds(1));
  EXPECT_TRUE(chunks_.empty());
  EXPECT_THROW(stream->start(), AudioError);
}

TEST_F(FakeAudioSystemTest, ARateOrLayoutChangeMakesTheStreamUnusable) {
  struct Case {
    std::function<void(FakeAudioSystem&, DeviceId)> change;
  };
  const Case cases[] = {
      {[](FakeAudioSystem& s, DeviceId id) { s.setNominalSampleRate(id, 44100); }},
      {[](FakeAudioSystem& s, DeviceId id) { s.setInputChannels(id, 2); }},
  };
  for (const Case& c : cases) {
    const DeviceId device = system_.addDevice({.uid = "dev", .name = "Dev"});
    auto stream = capture(device);
    const int before = changes_;
    c.change(system_, device);
    EXPECT_EQ(changes_, before + 1);
    EXPECT_FALSE(stream->isStillUsable());
  }
}

TEST_F(FakeAudioSystemTest, OpenAndStartFailuresAreErrors) {
  const auto kindOf = [](const std::function<void()>& attempt) {
    try {
      attempt();
    } catch (const AudioError& error) {
      return std::optional(error.kind());
    }
    return std::optional<AudioErrorKind>();
  };
  EXPECT_EQ(kindOf([&] { capture(speakers_); }), AudioErrorKind::noSuchDevice);
  EXPECT_EQ(kindOf([&] { capture(999); }), AudioErrorKind::noSuchDevice);
  const DeviceId silent = system_.addDevice({.uid = "zero", .name = "Zero", .sampleRate = 0});
  EXPECT_EQ(kindOf([&] { capture(silent); }), AudioErrorKind::noInputFormat);
  system_.failNextOpen(AudioError(AudioErrorKind::streamFailed, "refused"));
  EXPECT_EQ(kindOf([&] { capture(mic_); }), AudioErrorKind::streamFailed);
  auto stream = capture(mic_);  // only the next open failed
  system_.setStartFails(mic_, true);
  EXPECT_EQ(kindOf([&] { stream->start(); }), AudioErrorKind::streamFailed);
  system_.setStartFails(mic_, false);
  EXPECT_NO_THROW(stream->start());
}

TEST_F(FakeAudioSystemTest, ClientFormatHasAtMostTwoChannels) {
  const DeviceId array = system_.addDevice({.uid = "array", .name = "Array", .inputChannels = 4});
  auto stream = capture(array);
  EXPECT_EQ(stream->format()->channelCount, 2u);
  EXPECT_EQ(stream->hardwareFormat().channelCount, 4u);
}

TEST_F(FakeAudioSystemTest, PlaybackFallsBackToTheDefaultAndEndsOnTheClock) {
  auto sound = PcmBuffer::make(makeFormat(48000, 1), 4800);
  sound->setFrameLength(4800);
  std::vector<PlaybackEnd> ends;
  auto played = system_.play(sound, {.deviceUid = "bt", .volume = 1.5f},
                             [&](PlaybackEnd end) { ends.push_back(end); });
  auto fallback = system_.play(sound, {.deviceUid = "gone", .volume = -0.2f},
                               [&](PlaybackEnd end) { ends.push_back(end); });
  EXPECT_EQ(played->deviceUid(), "bt");
  EXPECT_EQ(fallback->deviceUid(), "speakers");
  const auto plays = system_.plays();
  EXPECT_EQ(plays[0].volume, 1.0f);
  EXPECT_EQ(plays[1].volume, 0.0f);

  fallback->stop();
  clock_.advance(clock::seconds(0.05));
  EXPECT_EQ(ends, (std::vector<PlaybackEnd>{PlaybackEnd::stopped}));
  clock_.advance(clock::seconds(0.06));
  EXPECT_EQ(ends, (std::vector<PlaybackEnd>{PlaybackEnd::stopped, PlaybackEnd::completed}));
  EXPECT_EQ(system_.plays()[0].end, PlaybackEnd::completed);

  auto dropped = system_.play(sound, {}, [&](PlaybackEnd end) { ends.push_back(end); });
  dropped.reset();  // a destroyed handle reports nothing
  clock_.advance(clock::seconds(1));
  EXPECT_EQ(ends.size(), 2u);
}

}  // namespace
}  // namespace platform::audio::testing
