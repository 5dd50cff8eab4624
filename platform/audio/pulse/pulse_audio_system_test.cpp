#include "platform/audio/pulse/pulse_audio_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <vector>

#include "platform/audio/audio_error.h"
#include "platform/audio/testing/goertzel.h"
#include "platform/audio/testing/pulse_test_server.h"
#include "platform/log/capture_sink.h"
#include "platform/testing/event_wait.h"

namespace platform::audio {
namespace {

using namespace std::chrono_literals;
using testing::PulseTestServer;

// Collects values from the layer's threads; waits are generous for a busy machine.
template <typename T>
class Inbox {
 public:
  void push(T value) {
    {
      std::lock_guard guard(lock_);
      values_.push_back(std::move(value));
    }
    changed_.notify_all();
  }
  ::testing::AssertionResult waitFor(const std::function<bool(const std::vector<T>&)>& condition,
                                     std::string_view what) {
    std::unique_lock guard(lock_);
    return platform::testing::awaitCondition(
        changed_, guard, [&] { return condition(values_); }, what);
  }
  std::vector<T> values() {
    std::lock_guard guard(lock_);
    return values_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<T> values_;
};

class PulseAudioSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PulseTestServer::available()) GTEST_SKIP() << "pulseaudio is not installed";
    server_ = std::make_unique<PulseTestServer>();
    system_ = makePulseAudioSystem({.server = server_->address()});
  }

  DeviceId sourceNamed(const std::string& uid) {
    const auto id = system_->deviceID(uid, DeviceScope::input);
    EXPECT_TRUE(id.has_value()) << uid;
    return id.value_or(0);
  }

  std::unique_ptr<PulseTestServer> server_;
  std::unique_ptr<AudioSystem> system_;
};

TEST_F(PulseAudioSystemTest, ListsTheNullSinkAndItsMonitorWithTheirDefaults) {
  const auto sinks = system_->devices(DeviceScope::output);
  ASSERT_EQ(sinks.size(), 1u);
  EXPECT_EQ(sinks[0].uid, PulseTestServer::sinkName);
  EXPECT_EQ(sinks[0].name, "TestSink");
  EXPECT_EQ(sinks[0].outputChannels, 2u);
  EXPECT_EQ(sinks[0].nominalSampleRate, 48000);

  const auto sources = system_->devices(DeviceScope::input);
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].uid, PulseTestServer::monitorName);
  EXPECT_TRUE(sources[0].isMonitor);
  EXPECT_NE(sources[0].id, sinks[0].id);

  EXPECT_EQ(system_->defaultDevice(DeviceScope::input), sources[0].id);
  EXPECT_EQ(system_->defaultDevice(DeviceScope::output), sinks[0].id);
  EXPECT_EQ(system_->device(sinks[0].id), sinks[0]);
  EXPECT_EQ(system_->deviceID(PulseTestServer::sinkName, DeviceScope::input), std::nullopt);
  EXPECT_EQ(system_->device(12345), std::nullopt);
}

TEST_F(PulseAudioSystemTest, TellsBluetoothAndBuiltInDevicesFromTheirProperties) {
  struct Case {
    std::string name;
    std::string properties;
    bool bluetooth, builtIn;
  };
  const Case cases[] = {
      {"headset", "device.bus=bluetooth", true, false},
      {"bluez", "device.api=bluez", true, false},
      {"internal", "device.form_factor=internal", false, true},
      {"usb", "device.bus=usb", false, false},
  };
  // Null sinks take properties (null sources do not); sources and sinks share the reading.
  for (const Case& c : cases) {
    server_->loadModule("module-null-sink",
                        {"sink_name=" + c.name, "sink_properties=" + c.properties});
    const auto id = system_->deviceID(c.name, DeviceScope::output);
    ASSERT_TRUE(id.has_value()) << c.name;
    const auto info = system_->device(*id);
    ASSERT_TRUE(info.has_value()) << c.name;
    EXPECT_EQ(info->isBluetooth, c.bluetooth) << c.name;
    EXPECT_EQ(info->isBuiltIn, c.builtIn) << c.name;
  }
  // The monitor of the internal sink carries its properties, but it is no built-in microphone.
  const auto monitor = system_->device(sourceNamed("internal.monitor"));
  ASSERT_TRUE(monitor.has_value());
  EXPECT_TRUE(monitor->isMonitor);
  EXPECT_FALSE(monitor->isBuiltIn);
}

// Half a second of a 1 kHz tone at 48 kHz in stereo, in silence of 0.3 s either side.
std::filesystem::path makeTone(PulseTestServer& server) {
  const std::filesystem::path tone = server.runtimeDirectory() / "tone.wav";
  EXPECT_EQ(server.run({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", tone.string(), "synth",
                        "0.5", "sine", "1000", "vol", "0.5", "pad", "0.3", "0.3"}),
            0);
  return tone;
}

// The chunks of the stream that heard the tone hold all of it, in the stream's format: the
// tone spans half a second at its frequency.
void expectTheWholeTone(const std::vector<std::shared_ptr<PcmBuffer>>& received,
                        const CaptureStream& stream) {
  std::vector<float> left;
  for (const auto& chunk : received) {
    EXPECT_EQ(chunk->format(), stream.format());
    left.insert(left.end(), chunk->samples(0).begin(), chunk->samples(0).end());
  }
  // The tone's length: the samples above the noise floor span about half a second.
  std::size_t first = left.size(), last = 0;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (std::abs(left[i]) > 0.05f) {
      first = std::min(first, i);
      last = i;
    }
  }
  ASSERT_LT(first, last);
  EXPECT_NEAR(static_cast<double>(last - first), 24000, 480);
  const std::span<const float> middle(left.data() + first + 2400, 19200);
  const double atTone = testing::goertzelPower(middle, 1000, 48000);
  EXPECT_NEAR(atTone, 0.25 * 0.25, 0.015);
  EXPECT_LT(testing::goertzelPower(middle, 1500, 48000), atTone / 1000);
}

TEST_F(PulseAudioSystemTest, CapturesAPlayedToneInFullChunksAtTheDeviceRate) {
  const std::filesystem::path tone = makeTone(*server_);
  // The null sink only renders while something plays, and the first block it renders does not
  // reach its monitor: the tone is padded with silence so that block holds none of it.
  Inbox<std::shared_ptr<PcmBuffer>> chunks;
  auto stream = system_->openCapture(
      {.device = sourceNamed(PulseTestServer::monitorName)},
      {.onChunk = [&](std::shared_ptr<PcmBuffer> chunk) { chunks.push(std::move(chunk)); }});
  EXPECT_EQ(*stream->format(), (AudioFormat{48000, 2}));
  stream->start();
  EXPECT_TRUE(stream->isRunning());
  server_->playFile(tone);
  // paplay returns once the sink has played the tone; a few more chunks bring its end through
  // the monitor.
  const std::size_t afterPlay = chunks.values().size();
  ASSERT_TRUE(chunks.waitFor([&](auto& all) { return all.size() >= afterPlay + 8; },
                             "the tone's end through the monitor"));
  stream->stop();
  EXPECT_FALSE(stream->isRunning());
  const auto received = chunks.values();
  for (std::size_t i = 0; i + 1 < received.size(); ++i) {
    EXPECT_EQ(received[i]->frameLength(), 2048u) << "chunk " << i;
  }
  expectTheWholeTone(received, *stream);
}

// A consumer that holds its first chunk until it is let go, as one whose disk write stalls does.
class HeldConsumer {
 public:
  // On the stream's delivery thread.
  void take(std::shared_ptr<PcmBuffer> chunk) {
    if (!holding_.exchange(true)) {
      held_.set_value();
      released_.wait();
    }
    chunks.push(std::move(chunk));
  }
  ::testing::AssertionResult waitUntilHolding() {
    return platform::testing::awaitFuture(whenHeld_, "the consumer to hold a chunk");
  }
  void letGo() { release_.set_value(); }

  Inbox<std::shared_ptr<PcmBuffer>> chunks;

 private:
  std::atomic<bool> holding_{false};
  std::promise<void> held_;
  std::future<void> whenHeld_ = held_.get_future();
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

TEST_F(PulseAudioSystemTest, AConsumerThatHoldsAChunkLosesNoAudioAndHoldsUpNoOtherSound) {
  const std::filesystem::path tone = makeTone(*server_);
  HeldConsumer consumer;
  auto stream = system_->openCapture(
      {.device = sourceNamed(PulseTestServer::monitorName)},
      {.onChunk = [&](std::shared_ptr<PcmBuffer> chunk) { consumer.take(std::move(chunk)); }});
  stream->start();
  const bool holding = consumer.waitUntilHolding();
  EXPECT_TRUE(holding);
  auto silence = PcmBuffer::make(makeFormat(16000, 1), 3200);
  silence->setFrameLength(3200);
  std::future<std::unique_ptr<Playback>> starting;
  std::unique_ptr<Playback> sound;
  if (holding) {
    // The whole tone plays while the consumer holds its first chunk, and a sound of our own
    // (silence, so the monitor hears the tone alone) starts on the same connection meanwhile.
    server_->playFile(tone);
    starting = std::async(std::launch::async, [&] { return system_->play(silence, {}, nullptr); });
    const bool started =
        platform::testing::awaitFuture(starting, "a sound to start beside the capture");
    EXPECT_TRUE(started);
    if (started) {
      sound = starting.get();
      EXPECT_TRUE(platform::testing::pollUntil([&] { return !sound->deviceUid().empty(); },
                                               "the sound to reach the sink"));
    }
  }
  consumer.letGo();
  stream->drain();  // everything captured while the consumer held its chunk
  const std::size_t drained = consumer.chunks.values().size();
  ASSERT_TRUE(consumer.chunks.waitFor([&](auto& all) { return all.size() >= drained + 8; },
                                      "the tone's end through the monitor"));
  stream->stop();
  expectTheWholeTone(consumer.chunks.values(), *stream);
}

TEST_F(PulseAudioSystemTest, UnloadingTheSourceIsReportedAsADeviceChange) {
  const std::uint32_t module = server_->loadModule(
      "module-sine-source", {"source_name=tone", "frequency=440", "rate=16000"});
  Inbox<DeviceEvent> events;
  auto subscription = system_->subscribe([&](const DeviceEvent& e) { events.push(e); });
  Inbox<int> changes;
  Inbox<std::shared_ptr<PcmBuffer>> chunks;
  const DeviceId tone = sourceNamed("tone");
  auto stream = system_->openCapture(
      {.device = tone, .chunkFrames = 256},
      {.onChunk = [&](std::shared_ptr<PcmBuffer> chunk) { chunks.push(std::move(chunk)); },
       .onDeviceChange = [&] { changes.push(1); }});
  EXPECT_EQ(*stream->format(), (AudioFormat{16000, 1}));
  stream->start();
  ASSERT_TRUE(chunks.waitFor([](auto& all) { return all.size() >= 4; }, "four chunks of the tone"));
  const auto samples = chunks.values()[2]->samples(0);
  EXPECT_GT(testing::goertzelPower(samples, 440, 16000),
            100 * testing::goertzelPower(samples, 1000, 16000));
  EXPECT_TRUE(stream->isStillUsable());

  server_->unloadModule(module);
  EXPECT_TRUE(changes.waitFor([](auto& all) { return !all.empty(); }, "the device change"));
  EXPECT_FALSE(stream->isStillUsable());
  EXPECT_TRUE(events.waitFor(
      [&](auto& all) {
        return std::find(all.begin(), all.end(), DeviceEvent{DeviceEvent::Kind::removed, tone}) !=
               all.end();
      },
      "the removal of the tone's source"));
  EXPECT_EQ(system_->device(tone), std::nullopt);
  stream.reset();  // disposing of a lost stream is fine
  EXPECT_EQ(changes.values().size(), 1u);
}

TEST_F(PulseAudioSystemTest, DefaultAndDeviceListChangesReachSubscribers) {
  Inbox<DeviceEvent> events;
  auto subscription = system_->subscribe([&](const DeviceEvent& e) { events.push(e); });
  server_->loadModule("module-null-source", {"source_name=other"});
  const DeviceId other = sourceNamed("other");
  EXPECT_TRUE(events.waitFor(
      [&](auto& all) {
        return std::find(all.begin(), all.end(), DeviceEvent{DeviceEvent::Kind::added, other}) !=
               all.end();
      },
      "the new source"));
  server_->setDefaultSource("other");
  EXPECT_TRUE(events.waitFor(
      [](auto& all) {
        return std::find(all.begin(), all.end(),
                         DeviceEvent{DeviceEvent::Kind::defaultInputChanged, 0}) != all.end();
      },
      "the new default input"));
  EXPECT_EQ(system_->defaultDevice(DeviceScope::input), other);
  subscription.reset();
  const std::size_t seen = events.values().size();
  server_->loadModule("module-null-source", {"source_name=unseen"});
  sourceNamed("unseen");  // a round trip: the server has announced it by now
  EXPECT_EQ(events.values().size(), seen);
}

TEST_F(PulseAudioSystemTest, PlaybackCompletesOnTheChosenOrDefaultSink) {
  auto sound = PcmBuffer::make(makeFormat(16000, 1), 3200);
  sound->setFrameLength(3200);  // 0.2 s of silence
  // The chosen sink, a uid that names no sink, and none: all three play on the test sink. They
  // play at the same time, since the null sink takes about two seconds to report an end.
  const std::optional<std::string> uids[] = {PulseTestServer::sinkName, "no-such-sink",
                                             std::nullopt};
  Inbox<PlaybackEnd> ends;
  std::vector<std::unique_ptr<Playback>> playbacks;
  for (const auto& uid : uids) {
    playbacks.push_back(system_->play(sound, {.deviceUid = uid, .volume = 0.5f},
                                      [&](PlaybackEnd end) { ends.push(end); }));
  }
  ASSERT_TRUE(ends.waitFor([](auto& all) { return all.size() == 3; }, "three playbacks to end"));
  EXPECT_EQ(ends.values(), std::vector<PlaybackEnd>(3, PlaybackEnd::completed));
  for (const auto& playback : playbacks)
    EXPECT_EQ(playback->deviceUid(), PulseTestServer::sinkName);
}

// The null sink takes about two seconds to report a drain, so each playback goes while its drain
// is pending; a reply that still came for it would reach freed memory.
TEST_F(PulseAudioSystemTest, APlaybackGoneWhileDrainingHearsNothingMore) {
  auto sound = PcmBuffer::make(makeFormat(16000, 1), 160);
  sound->setFrameLength(160);  // 10 ms: written whole at once
  Inbox<PlaybackEnd> ends;
  for (int round = 0; round < 5; ++round) {
    auto playback = system_->play(sound, {}, [&](PlaybackEnd end) { ends.push(end); });
    ASSERT_TRUE(platform::testing::pollUntil([&] { return !playback->deviceUid().empty(); },
                                             "the playback to start"));
    system_->devices();  // round trips: the sound is written and its drain asked for
    system_->devices();
    playback.reset();
    system_->devices();
    system_->devices();
  }
  EXPECT_TRUE(ends.values().empty());
}

TEST_F(PulseAudioSystemTest, StoppedPlaybackEndsEarly) {
  auto sound = PcmBuffer::make(makeFormat(48000, 2), 48000 * 5);
  sound->setFrameLength(48000 * 5);
  Inbox<PlaybackEnd> ends;
  auto playback = system_->play(sound, {}, [&](PlaybackEnd end) { ends.push(end); });
  playback->stop();
  ASSERT_TRUE(ends.waitFor([](auto& all) { return !all.empty(); }, "the stopped playback to end"));
  EXPECT_EQ(ends.values(), (std::vector<PlaybackEnd>{PlaybackEnd::stopped}));
}

TEST_F(PulseAudioSystemTest, OpeningASinkOrAMissingDeviceForCaptureFails) {
  const auto sink = system_->deviceID(PulseTestServer::sinkName, DeviceScope::output);
  for (DeviceId id : {sink.value_or(0), DeviceId{4242}}) {
    try {
      system_->openCapture({.device = id}, {});
      ADD_FAILURE() << "opened device " << id;
    } catch (const AudioError& error) {
      EXPECT_EQ(error.kind(), AudioErrorKind::noSuchDevice);
    }
  }
}

TEST_F(PulseAudioSystemTest, LosingTheServerEndsCaptureAndIsLogged) {
  log::ScopedCaptureSink logs;
  Inbox<int> changes;
  auto stream = system_->openCapture({.device = sourceNamed(PulseTestServer::monitorName)},
                                     {.onDeviceChange = [&] { changes.push(1); }});
  stream->start();
  server_.reset();  // stops the daemon
  EXPECT_TRUE(changes.waitFor([](auto& all) { return !all.empty(); }, "the device change"));
  EXPECT_FALSE(stream->isStillUsable());
  EXPECT_TRUE(system_->devices().empty());
  EXPECT_EQ(system_->defaultDevice(DeviceScope::input), std::nullopt);
  const auto records = logs.records();
  EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const log::LogRecord& record) {
    return record.level == log::Level::error && record.category == "Audio" &&
           record.message.starts_with("Sound server connection lost: ");
  }));
  EXPECT_THROW(stream->start(), AudioError);
}

TEST(PulseAudioSystem, NoServerIsAnError) {
  const std::string missing = "unix:/nonexistent/sayl-" + std::to_string(::getpid()) + "/native";
  try {
    makePulseAudioSystem({.server = missing, .connectTimeout = 2000ms});
    ADD_FAILURE() << "connected to nothing";
  } catch (const AudioError& error) {
    EXPECT_EQ(error.kind(), AudioErrorKind::serverUnavailable);
  }
}

}  // namespace
}  // namespace platform::audio
