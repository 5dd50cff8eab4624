// Loading real speech in every rate and layout a recording may come in, held against scipy's
// polyphase resampling of the same mix; and cutting long speech at its pauses.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/audio_file.h"
#include "platform/testing/temporary_folder.h"
#include "whisper/shell/audio_file_loading.h"
#include "whisper/shell/vad_audio_chunker.h"
#include "whisper/shell/voice_activity_detector.h"

namespace audio_file_loading_speech_test {
namespace {

namespace fs = std::filesystem;

bool run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

struct Reference {
  std::size_t length = 0;
  double errorBelow7kHzDb = 0;
};

// What the reference script makes of the file, given the engine's samples.
Reference referenceFor(const fs::path& file, const std::vector<float>& samples,
                       const fs::path& scratch) {
  const fs::path raw = scratch / "engine.f32";
  {
    std::ofstream out(raw, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
  }
  const std::string command = std::string(LARKSPUR_REFERENCE_PYTHON) + " " +
                              LARKSPUR_AUDIO_LOAD_REFERENCE + " '" + file.string() + "' '" +
                              raw.string() + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  Reference reference;
  if (!read) return reference;
  const char* end = line + std::char_traits<char>::length(line);
  const auto lengthRead = std::from_chars(line, end, reference.length);
  std::from_chars(lengthRead.ptr + 1, end, reference.errorBelow7kHzDb);
  return reference;
}

class SpokenAudioLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!run("command -v espeak-ng") || !run("command -v sox")) {
      GTEST_SKIP() << "espeak-ng and sox make the test speech";
    }
    if (!run(std::string(LARKSPUR_REFERENCE_PYTHON) + " -c 'import scipy'")) {
      GTEST_SKIP() << "scipy is the reference";
    }
    speech = folder / "speech.wav";
    ASSERT_TRUE(run("espeak-ng -v en-us -s 150 -w '" + speech.string() +
                    "' 'The quick brown fox jumps over the lazy dog, twice and then once more.'"));
  }

  // The speech at `rate` with `channels` channels, each louder or quieter than the last.
  fs::path converted(int rate, int channels, const std::string& extra = "") {
    static const char* const gains[] = {"1", "1v0.5", "1v0.25", "1v0.8", "1v0.1", "1v0.6"};
    std::string remix = "remix";
    for (int c = 0; c < channels; ++c) remix += std::string(" ") + gains[c];
    const fs::path file = folder / (std::to_string(rate) + "-" + std::to_string(channels) + ".wav");
    EXPECT_TRUE(run("sox '" + speech.string() + "' -b 16 -r " + std::to_string(rate) + " '" +
                    file.string() + "' " + remix + " " + extra));
    return file;
  }

  void expectMatchesReference(const fs::path& file) {
    const std::vector<float> samples =
        larkspur::loadAudioAsFloatArray(file, larkspur::AudioInputConfig::SumChannels{});
    platform::audio::AudioFileReader reader(file);
    const auto expectedLength =
        static_cast<double>(std::floor(static_cast<double>(reader.lengthInFrames()) * 16000 /
                                       reader.processingFormat()->sampleRate));
    EXPECT_NEAR(static_cast<double>(samples.size()), expectedLength, 1) << file;
    const Reference reference = referenceFor(file, samples, folder.path());
    EXPECT_NEAR(static_cast<double>(reference.length), static_cast<double>(samples.size()), 1)
        << file;
    EXPECT_GE(reference.errorBelow7kHzDb, 50) << file;
  }

  platform::testing::TemporaryFolder folder;
  fs::path speech;
};

TEST_F(SpokenAudioLoading, EveryRateAndLayoutMatchesTheReferenceMix) {
  for (const int rate : {8000, 16000, 44100, 48000}) {
    for (const int channels : {1, 2, 6}) {
      expectMatchesReference(converted(rate, channels));
    }
  }
}

TEST_F(SpokenAudioLoading, ALongRecordingHasNoSeamsEveryTenMinutes) {
  // 25 minutes: the speech, a second of silence, over and over.
  const fs::path file = converted(8000, 2, "pad 0 1 repeat 360");
  platform::audio::AudioFileReader reader(file);
  ASSERT_GT(reader.lengthInFrames(), 1500u * 8000);
  expectMatchesReference(file);
}

TEST_F(SpokenAudioLoading, VoiceActivityChunksAreCutInsideThePausesAndHoldEverySample) {
  // The sentence, then two seconds of silence, eighteen times over: about 80 s.
  const fs::path piece = folder / "piece.wav";
  ASSERT_TRUE(
      run("sox '" + speech.string() + "' -b 16 -r 16000 '" + piece.string() + "' remix 1 pad 0 2"));
  const fs::path file = folder / "long.wav";
  ASSERT_TRUE(run("sox '" + piece.string() + "' '" + file.string() + "' repeat 17"));
  const auto period =
      static_cast<std::int64_t>(platform::audio::AudioFileReader(piece).lengthInFrames());
  const std::int64_t spoken = period - 2 * 16000;
  const std::vector<float> samples =
      larkspur::loadAudioAsFloatArray(file, larkspur::AudioInputConfig::SumChannels{});
  ASSERT_GT(samples.size(), 2u * 480000);

  larkspur::VADAudioChunker chunker(16000, std::make_shared<larkspur::EnergyVAD>());
  const auto chunks = chunker.chunkAll(samples, 480000, std::nullopt);
  ASSERT_GE(chunks.size(), 3u);
  std::int64_t next = 0;
  for (const auto& chunk : chunks) {
    EXPECT_EQ(chunk.seekOffsetIndex, next);
    EXPECT_LE(chunk.audioSamples.size(), 480000u);
    if (next > 0) {
      // A cut lies in a pause, clear of the sentence on both sides.
      const std::int64_t intoPeriod = next % period;
      EXPECT_GT(intoPeriod, spoken + 800) << next;
      EXPECT_LT(intoPeriod, period - 800) << next;
    }
    ASSERT_TRUE(
        std::equal(chunk.audioSamples.begin(), chunk.audioSamples.end(), samples.begin() + next));
    next += static_cast<std::int64_t>(chunk.audioSamples.size());
  }
  EXPECT_EQ(next, static_cast<std::int64_t>(samples.size()));
}

}  // namespace
}  // namespace audio_file_loading_speech_test
