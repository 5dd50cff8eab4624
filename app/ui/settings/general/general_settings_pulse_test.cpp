#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/ui/settings/general/general_settings_fixture.h"
#include "app/ui/settings/general/sound_preview.h"
#include "app/ui/settings/general/standard_general_settings_services.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/audio/pulse/pulse_audio_system.h"
#include "platform/audio/testing/pulse_test_server.h"
#include "platform/desktop/testing/child_process.h"

namespace sayl {
namespace general_settings_pulse_test {

using namespace general_settings_fixture;
using platform::audio::PcmBuffer;
using platform::audio::testing::PulseTestServer;

// The loudest sample one sink's monitor recorded.
class MonitorRecording {
 public:
  MonitorRecording(platform::audio::AudioSystem& audio, const std::string& monitor) {
    const auto device = audio.deviceID(monitor, platform::audio::DeviceScope::input);
    if (!device) return;
    capture_ = audio.openCapture({.device = *device},
                                 {.onChunk = [this](std::shared_ptr<PcmBuffer> chunk) {
                                   std::lock_guard lock(mutex_);
                                   const auto samples = chunk->samples(0);
                                   samples_.insert(samples_.end(), samples.begin(), samples.end());
                                 }});
    capture_->start();
  }

  bool isRecording() const { return capture_ != nullptr; }
  void stop() {
    if (capture_) capture_->stop();
  }

  // The loudest sample.
  float peak() const {
    std::lock_guard lock(mutex_);
    float loudest = 0;
    for (const float sample : samples_) loudest = std::max(loudest, std::fabs(sample));
    return loudest;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<float> samples_;
  std::unique_ptr<platform::audio::CaptureStream> capture_;
};

void runEventLoopFor(std::chrono::milliseconds span) {
  QEventLoop loop;
  QTimer::singleShot(span, &loop, &QEventLoop::quit);
  loop.exec();
}

// The page on the production sound services, over the fixture's stores.
class GeneralPageOnASoundServer : public GeneralPage {
 protected:
  GeneralSettingsServices pageStores() {
    GeneralSettingsServices services;
    services.settings = &settings_;
    services.appearance = &appearance_;
    services.updater = &updater_;
    services.history = &history_;
    services.historyContext = &container_->mainContext();
    return services;
  }
};

// Two null sinks: choosing the second under "Play Through" plays the preview there and nothing
// on the first.
TEST_F(GeneralPageOnASoundServer, APreviewPlaysOnTheChosenSinkOnly) {
  if (!PulseTestServer::available()) GTEST_SKIP() << "the pulseaudio program is not installed";
  PulseTestServer server;
  server.exportAddress();
  server.loadModule("module-null-sink",
                    {"sink_name=othersink", "sink_properties=device.description=Other"});

  StandardGeneralSettingsServices standard;
  GeneralSettingsViewModel page;
  page.setServices(standard.complete(pageStores()));
  settings_.setSoundTheme(SoundTheme::pop);
  settings_.setSoundEffectsVolume(1.0);
  page.appeared();
  const QStringList outputs = labels(page.outputDeviceOptions());
  const auto other = outputs.indexOf("Other");
  ASSERT_GE(other, 0) << outputs.join(", ").toStdString();

  auto audio = platform::audio::makePulseAudioSystem({.server = server.address()});
  MonitorRecording chosen(*audio, "othersink.monitor");
  MonitorRecording first(*audio, PulseTestServer::monitorName);
  ASSERT_TRUE(chosen.isRecording() && first.isRecording());
  // A null sink renders only while something plays, and its first block never reaches the
  // monitor: silence keeps both rendering around the preview.
  const auto silence = server.runtimeDirectory() / "silence.wav";
  ASSERT_EQ(
      server.run({"sox", "-n", "-r", "16000", "-c", "1", silence.string(), "trim", "0", "2.5"}), 0);
  std::thread keepChosen([&] { server.playFile(silence, "othersink"); });
  std::thread keepFirst([&] { server.playFile(silence); });
  runEventLoopFor(std::chrono::milliseconds(500));

  page.chooseOutputDevice(static_cast<int>(other));
  runEventLoopFor(std::chrono::milliseconds(1500));
  keepChosen.join();
  keepFirst.join();
  chosen.stop();
  first.stop();

  EXPECT_EQ(settings_.soundOutputDeviceUID(), "othersink");
  EXPECT_GT(chosen.peak(), 0.02f);
  EXPECT_LT(first.peak(), 0.005f) << "the other sink heard the preview";
}

// The onsets, in seconds, that tools/sounds/sound_onsets.py finds in each recording; none when
// the script fails.
std::optional<std::vector<std::vector<double>>> soundOnsets(
    const std::vector<std::filesystem::path>& recordings) {
  std::string command = std::string("/usr/bin/python3 '") + SAYL_SOUND_ONSETS_SCRIPT + "'";
  for (const auto& recording : recordings) command += " '" + recording.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> output(popen(command.c_str(), "r"), &pclose);
  if (!output) return std::nullopt;
  std::string text;
  char chunk[256];
  while (const std::size_t read = std::fread(chunk, 1, sizeof chunk, output.get())) {
    text.append(chunk, read);
  }
  if (pclose(output.release()) != 0) return std::nullopt;
  std::vector<std::vector<double>> onsets;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    std::vector<double>& times = onsets.emplace_back();
    const char* at = line.data();
    const char* const end = line.data() + line.size();
    while (at < end) {
      if (*at == ' ') {
        ++at;
        continue;
      }
      double time = 0;
      const auto [next, error] = std::from_chars(at, end, time);
      if (error != std::errc()) return std::nullopt;
      times.push_back(time);
      at = next;
    }
  }
  if (onsets.size() != recordings.size()) return std::nullopt;
  return onsets;
}

// Both monitors recorded by parec around a preview: the stop sound begins the gap after the
// start sound, on the chosen sink, and the other sink records neither. The sinks are pipe sinks
// on the system clock: a null sink renders ahead and rewinds to mix a new stream in, and what
// its monitor had delivered by then keeps no time line.
TEST_F(GeneralPageOnASoundServer, ThePreviewsStopSoundBeginsTheGapAfterItsStartOnTheChosenSink) {
  if (!PulseTestServer::available()) GTEST_SKIP() << "the pulseaudio program is not installed";
  PulseTestServer server;
  server.exportAddress();
  const auto folder = server.runtimeDirectory();
  for (const auto& [sink, description] :
       {std::pair{"firstsink", "First"}, {"othersink", "Other"}}) {
    server.loadModule(
        "module-pipe-sink",
        {std::string("sink_name=") + sink,
         "file=" + (folder / (std::string(sink) + ".pipe")).string(),
         "use_system_clock_for_timing=yes", "format=s16le", "rate=16000", "channels=1",
         std::string("sink_properties=device.description=") + description});
  }
  server.setDefaultSink("firstsink");

  StandardGeneralSettingsServices standard;
  GeneralSettingsViewModel page;
  page.setServices(standard.complete(pageStores()));
  // Short sounds, so the start has ended well before the stop begins.
  settings_.setSoundTheme(SoundTheme::pop);
  settings_.setSoundEffectsVolume(1.0);
  page.appeared();
  const auto other = labels(page.outputDeviceOptions()).indexOf("Other");
  ASSERT_GE(other, 0);

  const auto chosenRecording = folder / "chosen.wav";
  const auto firstRecording = folder / "first.wav";
  {
    const auto record = [](const char* monitor, const std::filesystem::path& file) {
      return std::make_unique<platform::desktop::testing::ChildProcess>(
          std::vector<std::string>{"parec", "-d", monitor, "--file-format=wav", "--format=s16le",
                                   "--rate=16000", "--channels=1", file.string()},
          1);
    };
    // Silence at a low latency on both sinks, so neither has rendered far ahead when the
    // preview's first stream arrives, which it could then mix in only after that block.
    const auto silence = folder / "silence.wav";
    ASSERT_EQ(
        server.run({"sox", "-n", "-r", "16000", "-c", "1", silence.string(), "trim", "0", "2.5"}),
        0);
    const auto keepRendering = [&server, &silence](const char* sink) {
      return std::thread([&server, &silence, sink] {
        server.run({"paplay", "--latency-msec=10", "-d", sink, silence.string()});
      });
    };
    const auto chosen = record("othersink.monitor", chosenRecording);
    const auto first = record("firstsink.monitor", firstRecording);
    std::thread keepChosen = keepRendering("othersink");
    std::thread keepFirst = keepRendering("firstsink");
    runEventLoopFor(std::chrono::milliseconds(500));
    page.chooseOutputDevice(static_cast<int>(other));
    runEventLoopFor(std::chrono::milliseconds(1500));
    keepChosen.join();
    keepFirst.join();
    // The recorders end as they go out of scope, which closes their files.
  }

  const auto onsets = soundOnsets({chosenRecording, firstRecording});
  ASSERT_TRUE(onsets.has_value());
  const std::vector<double>& chosen = (*onsets)[0];
  ASSERT_EQ(chosen.size(), 2u) << "the start and the stop sound, each once; "
                               << ::testing::PrintToString(*onsets);
  // Never early; a busy machine may only wake the wait, or start the second stream, late.
  const double gap = chosen[1] - chosen[0];
  EXPECT_GE(gap, kSoundPreviewGapSeconds - 0.02);
  EXPECT_LT(gap, kSoundPreviewGapSeconds + 0.25);
  EXPECT_TRUE((*onsets)[1].empty()) << "the other sink heard the preview";
}

}  // namespace general_settings_pulse_test
}  // namespace sayl
