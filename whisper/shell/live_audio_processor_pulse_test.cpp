// Capture from a private sound server: espeak-ng speaks into its null sink and the processor
// records the sink's monitor; the energy records are held against numpy's.
#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/audio/pulse/pulse_audio_system.h"
#include "platform/audio/testing/pulse_test_server.h"
#include "platform/testing/event_wait.h"
#include "whisper/shell/audio_energy.h"
#include "whisper/shell/live_audio_processor.h"

namespace live_audio_processor_pulse_test {
namespace {

namespace fs = std::filesystem;
using platform::audio::testing::PulseTestServer;

// The reference script's records for the buffers as delivered.
std::vector<larkspur::AudioEnergy> numpyEnergies(const std::vector<std::vector<float>>& buffers,
                                                 const fs::path& scratch) {
  const fs::path samplesFile = scratch / "samples.f32";
  const fs::path lengthsFile = scratch / "lengths.i64";
  {
    std::ofstream samples(samplesFile, std::ios::binary);
    std::ofstream lengths(lengthsFile, std::ios::binary);
    for (const auto& buffer : buffers) {
      samples.write(reinterpret_cast<const char*>(buffer.data()),
                    static_cast<std::streamsize>(buffer.size() * sizeof(float)));
      const auto length = static_cast<std::int64_t>(buffer.size());
      lengths.write(reinterpret_cast<const char*>(&length), sizeof length);
    }
  }
  const std::string command = std::string(LARKSPUR_REFERENCE_PYTHON) + " " +
                              LARKSPUR_CAPTURE_ENERGY_REFERENCE + " '" + samplesFile.string() +
                              "' '" + lengthsFile.string() + "'";
  std::vector<larkspur::AudioEnergy> records;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return records;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const char* at = line;
    const char* end = line + std::char_traits<char>::length(line);
    float values[4] = {};
    for (float& value : values) {
      while (at < end && *at == ' ') ++at;
      at = std::from_chars(at, end, value).ptr;
    }
    records.push_back({values[0], values[1], values[2], values[3]});
  }
  pclose(pipe);
  return records;
}

TEST(LiveAudioProcessorOnASoundServer, RecordsSpeechWithTheEnergiesNumpyGives) {
  if (!PulseTestServer::available()) GTEST_SKIP() << "pulseaudio is not installed";
  if (std::system("command -v espeak-ng >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "espeak-ng speaks the test audio";
  }
  PulseTestServer server;
  const auto audio = platform::audio::makePulseAudioSystem({.server = server.address()});
  const fs::path speech = server.runtimeDirectory() / "speech.wav";
  ASSERT_EQ(server.run({"espeak-ng", "-v", "en-us", "-s", "150", "-w", speech.string(),
                        "Testing the microphone, one two three."}),
            0);

  larkspur::LiveAudioProcessor processor(*audio);
  std::mutex seen;
  std::condition_variable arrived;
  std::vector<std::vector<float>> buffers;
  processor.startRecordingLive(std::nullopt, [&](const std::vector<float>& buffer) {
    {
      const std::lock_guard lock(seen);
      buffers.push_back(buffer);
    }
    arrived.notify_all();
  });
  server.playFile(speech);
  {
    // paplay returns once the sink has played the speech; a few more buffers bring its end
    // through the monitor.
    std::unique_lock lock(seen);
    const std::size_t afterPlay = buffers.size();
    ASSERT_TRUE(platform::testing::awaitCondition(
        arrived, lock, [&] { return buffers.size() >= afterPlay + 8; },
        "the speech's end through the monitor"));
  }
  processor.stopRecording();

  const std::vector<larkspur::AudioEnergy> energies = processor.audioEnergy();
  std::vector<std::vector<float>> delivered;
  {
    const std::lock_guard lock(seen);
    delivered = buffers;
  }
  ASSERT_EQ(energies.size(), delivered.size());
  std::size_t total = 0;
  for (const auto& buffer : delivered) total += buffer.size();
  EXPECT_EQ(processor.audioSamples().size(), total);

  const auto reference = numpyEnergies(delivered, server.runtimeDirectory());
  ASSERT_EQ(reference.size(), energies.size());
  float loudest = 0;
  for (std::size_t i = 0; i < energies.size(); ++i) {
    EXPECT_NEAR(energies[i].rel, reference[i].rel, 1e-4) << i;
    EXPECT_NEAR(energies[i].avg, reference[i].avg, 1e-5) << i;
    EXPECT_FLOAT_EQ(energies[i].max, reference[i].max) << i;
    EXPECT_FLOAT_EQ(energies[i].min, reference[i].min) << i;
    loudest = std::max(loudest, energies[i].max);
  }
  // Speech was heard: loud buffers, and the voice test finds them.
  EXPECT_GT(loudest, 0.1f);
  EXPECT_TRUE(larkspur::isVoiceDetected(processor.relativeEnergy(),
                                        static_cast<float>(energies.size()) * 0.1f, 0.3f));
}

}  // namespace
}  // namespace live_audio_processor_pulse_test
