#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "app/ui/settings/general/general_settings_fixture.h"
#include "app/ui/settings/general/standard_general_settings_services.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/audio/pulse/pulse_audio_system.h"
#include "platform/audio/testing/pulse_test_server.h"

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

class GeneralPageOnASoundServer : public GeneralPage {};

// Two null sinks: choosing the second under "Play Through" plays the preview there and nothing
// on the first. (The gap between its two sounds is checked on a virtual clock: a null sink's
// monitor delivers only while the sink renders, so its recording keeps no time line.)
TEST_F(GeneralPageOnASoundServer, APreviewPlaysOnTheChosenSinkOnly) {
  if (!PulseTestServer::available()) GTEST_SKIP() << "the pulseaudio program is not installed";
  PulseTestServer server;
  server.exportAddress();
  server.loadModule("module-null-sink",
                    {"sink_name=othersink", "sink_properties=device.description=Other"});

  StandardGeneralSettingsServices standard;
  GeneralSettingsServices services;
  services.settings = &settings_;
  services.appearance = &appearance_;
  services.updater = &updater_;
  services.history = &history_;
  services.historyContext = &container_->mainContext();
  GeneralSettingsViewModel page;
  page.setServices(standard.complete(services));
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

}  // namespace general_settings_pulse_test
}  // namespace sayl
