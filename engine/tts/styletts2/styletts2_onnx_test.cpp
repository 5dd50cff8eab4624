#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "engine/models/model_registry.h"
#include "engine/tts/frontend/synthesis_text_chunker.h"
#include "engine/tts/styletts2/styletts2_constants.h"
#include "engine/tts/styletts2/styletts2_manager.h"
#include "engine/tts/styletts2/styletts2_noise_source.h"
#include "engine/tts/styletts2/styletts2_text_cleaner.h"
#include "platform/audio/wav_image.h"
#include "platform/ml/ml_compute_units.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"

// The whole StyleTTS2 road on the tiny ONNX models of tools/engine/styletts2, loaded by the ML
// layer from a models folder: the lexicon and the tiny G2P model read the text, the reference
// recording is resampled and turned into a log-mel, and the eight models (and the bucket models
// for long pieces) run with the glue between them.
namespace corvane {
namespace styletts2_onnx_test {

namespace fs = std::filesystem;

constexpr const char* kLexicon =
    R"({"lower": {"hello": ["h", "ə", "l", "ˈ", "o", "ʊ"], "world": ["w", "ˈ", "ɜ", "ɹ", "l", "d"],)"
    R"( "water": ["w", "ˈ", "ɔ", "t", "ɚ"]}, "caseSensitive": {}})";

class StyleTTS2OnnxTest : public ::testing::Test {
 protected:
  StyleTTS2OnnxTest() {
    if (const char* previous = ::getenv("XDG_CACHE_HOME")) previousCache_ = previous;
    ::setenv("XDG_CACHE_HOME", cache_.path().c_str(), 1);
    ModelRegistry::setBaseURL(hub_.baseURL());
    fs::create_directories(models() / "kokoro");
    const fs::path made = STYLETTS2_TEST_MODELS;
    fs::copy(made / "styletts2", models() / "styletts2", fs::copy_options::recursive);
    const fs::path g2p = made / "g2p" / "float32" / "Models" / "kokoro";
    for (const char* name : {"G2PEncoder.mlmodelc", "G2PDecoder.mlmodelc", "g2p_vocab.json"}) {
      fs::copy(g2p / name, models() / "kokoro" / name, fs::copy_options::recursive);
    }
    std::ofstream(models() / "kokoro" / "us_lexicon_cache.json") << kLexicon;
    // Half a second of a 220 Hz tone at 16 kHz: the manager resamples it to 24 kHz.
    std::vector<float> tone(8000);
    for (std::size_t i = 0; i < tone.size(); ++i) {
      tone[i] = 0.3F * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * i / 16000.0));
    }
    const auto wav = platform::audio::pcm16WavImage(tone, 16000, false);
    std::ofstream(reference(), std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  }
  ~StyleTTS2OnnxTest() override {
    if (previousCache_) {
      ::setenv("XDG_CACHE_HOME", previousCache_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CACHE_HOME");
    }
  }

  fs::path models() const { return cache_ / "corvane" / "Models"; }
  fs::path reference() const { return cache_ / "reference.wav"; }

  // What the tiny models give for one piece of ids: per frame of the aligned tokens (each id
  // lasts 1 + id mod 3 frames), 600 samples of 0.01 id of the frame before, plus 0.001 times the
  // mean of the acoustic style, less the 50-sample tail.
  static std::vector<float> expectedAudio(const std::vector<std::int32_t>& ids, float melMean,
                                          std::uint64_t seed, float alpha) {
    std::vector<std::int32_t> frameIds;
    for (const std::int32_t id : ids) frameIds.insert(frameIds.end(), 1 + id % 3, id);
    const std::size_t length = ids.size() <= 57    ? 57
                               : ids.size() <= 64  ? 64
                               : ids.size() <= 128 ? 128
                                                   : 256;
    StyleTTS2NoiseSource noise(seed);
    const std::vector<float> initial = noise.gaussians(256);
    const std::vector<float> auxiliary = noise.gaussians(1024);
    const double auxiliaryMean =
        std::accumulate(auxiliary.begin(), auxiliary.end(), 0.0) / auxiliary.size();
    const double embeddingMean =
        0.01 * std::accumulate(ids.begin(), ids.end(), 0.0) / static_cast<double>(length);
    double acousticSum = 0;
    for (int i = 0; i < 128; ++i) {
      const double predicted =
          0.5 * melMean + 0.1 * initial[i] + 0.01 * auxiliaryMean + embeddingMean;
      acousticSum += melMean * (1.0 - alpha) + predicted * alpha;
    }
    const double offset = 0.001 * acousticSum / 128.0;
    std::vector<float> audio;
    for (std::size_t frame = 0; frame < frameIds.size(); ++frame) {
      const double level = 0.01 * frameIds[frame == 0 ? 0 : frame - 1] + offset;
      audio.insert(audio.end(), 600, static_cast<float>(level));
    }
    audio.resize(audio.size() - 50);
    return audio;
  }

  static void expectNear(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
      ASSERT_NEAR(actual[i], expected[i], 2e-5F) << "sample " << i;
    }
  }

  float melMean(StyleTTS2Manager& manager) const {
    const auto mel = manager.referenceMel(reference());
    return static_cast<float>(std::accumulate(mel.mel.begin(), mel.mel.end(), 0.0) /
                              static_cast<double>(mel.mel.size()));
  }

  platform::net::testing::TestHub hub_;
  platform::testing::TemporaryFolder cache_;
  std::optional<std::string> previousCache_;
};

TEST_F(StyleTTS2OnnxTest, TextIsSpokenThroughTheEightModelsFromTheModelsFolder) {
  StyleTTS2Manager manager(models(), platform::ml::MLComputeUnits::cpuOnly);
  manager.initialize();
  ASSERT_TRUE(manager.isAvailable());
  const float mean = melMean(manager);
  // The lexicon knows both words; the full stop is a token of its own.
  const std::string phonemes = "h\u0259l\u02c8o\u028a w\u02c8\u025c\u0279ld .";
  const auto ids = StyleTTS2TextCleaner::encode(phonemes, true);
  const std::vector<float> first = manager.synthesize("Hello world.", reference(), 7);
  expectNear(first, expectedAudio(ids, mean, 7, StyleTTS2Constants::defaultAlpha));
  // The seed reaches the audio only through the style; alpha weighs it.
  expectNear(manager.synthesize("Hello world.", reference(), 8, 0.9F, 0.1F),
             expectedAudio(ids, mean, 8, 0.9F));
  // A word the lexicon lacks goes to the tiny G2P model, which spells its letters.
  expectNear(manager.synthesize("zebra", reference(), 3),
             expectedAudio(StyleTTS2TextCleaner::encode("zebra", true), mean, 3,
                           StyleTTS2Constants::defaultAlpha));
  EXPECT_TRUE(hub_.requests().empty());
}

// Long text is cut into pieces of at most 255 phoneme characters, each spoken on the bucket
// models its length needs and joined without a gap; a ready mel gives what the file gives.
TEST_F(StyleTTS2OnnxTest, LongTextRunsOnTheBucketModelsPieceByPiece) {
  StyleTTS2Manager manager(models(), platform::ml::MLComputeUnits::cpuOnly);
  manager.initialize();
  const float mean = melMean(manager);
  std::string text;
  std::string phonemes;
  for (int i = 0; i < 30; ++i) {
    text += "hello water, world. ";
    phonemes += std::string(i == 0 ? "" : " ") +
                "h\u0259l\u02c8o\u028a w\u02c8\u0254t\u025a , w\u02c8\u025c\u0279ld .";
  }
  const auto pieces =
      chunkText(phonemes, StyleTTS2Constants::maxTokenLength, defaultChunkBreakCharacters(), false);
  ASSERT_GE(pieces.size(), 3U);
  std::vector<float> expected;
  std::size_t longest = 0;
  for (const auto& piece : pieces) {
    const auto ids = StyleTTS2TextCleaner::encode(piece, true);
    longest = std::max(longest, ids.size());
    const auto audio = expectedAudio(ids, mean, 5, StyleTTS2Constants::defaultAlpha);
    expected.insert(expected.end(), audio.begin(), audio.end());
  }
  EXPECT_GT(longest, 128U);
  expectNear(manager.synthesize(text, reference(), 5), expected);

  const auto ids = StyleTTS2TextCleaner::encode(pieces.front(), true);
  EXPECT_EQ(manager.synthesizeTokenIds(ids, manager.referenceMel(reference()), 5),
            manager.synthesizeTokenIds(ids, reference(), 5));
}

}  // namespace styletts2_onnx_test
}  // namespace corvane
