#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/models/testing/download_fixture.h"
#include "engine/tts/frontend/nemo_text_normalizer.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_manager.h"
#include "engine/tts/kokoro/kokoro_ane_model_store.h"
#include "engine/tts/kokoro/kokoro_ane_phoneme_text.h"
#include "platform/error/error.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::kokoro_ane_manager_test {
namespace {

namespace fs = std::filesystem;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

constexpr int kSamplesPerFrame = 600;

// The tiny models give a token id / speed frames, and the letters a..z have the ids 1..26.
std::string letters(char letter, std::size_t count) { return std::string(count, letter); }

void writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A copy of the tiny model folders for each test (the engine writes lexicons beside them), and
// a private cache folder for what the engine keeps in the user's cache.
class KokoroManagerTest : public testing::DownloadFixture {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    fs::copy(CORVANE_KOKORO_TEST_MODELS, models(), fs::copy_options::recursive);
    if (const char* previous = std::getenv("XDG_CACHE_HOME")) previousCache_ = previous;
    ASSERT_EQ(setenv("XDG_CACHE_HOME", cache_.path().c_str(), 1), 0);
  }
  void TearDown() override {
    if (previousCache_) {
      setenv("XDG_CACHE_HOME", previousCache_->c_str(), 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
    DownloadFixture::TearDown();
  }

  KokoroAneManager::Options options(KokoroAneVariant variant) const {
    KokoroAneManager::Options options;
    options.variant = variant;
    options.directory = models();
    return options;
  }
  KokoroAneManager manager(KokoroAneVariant variant) const {
    return KokoroAneManager(options(variant));
  }

  std::size_t requestsFor(const std::string& path) const {
    std::size_t count = 0;
    for (const auto& request : hub_.requests()) {
      if (request.target.find(path) != std::string::npos) ++count;
    }
    return count;
  }
  std::size_t warnings(const std::string& prefix) const {
    std::size_t count = 0;
    for (const auto& line : messages()) count += line.starts_with(prefix) ? 1 : 0;
    return count;
  }

  platform::testing::TemporaryFolder cache_;
  std::optional<std::string> previousCache_;
};

template <typename Error>
std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& error) {
    return error.what();
  }
  return "no failure";
}

TEST_F(KokoroManagerTest, PhonemesBecomeSixHundredSamplesAFrameOfTheirIds) {
  const struct {
    const char* phonemes;
    float speed;
    std::vector<std::int32_t> durations;
  } cases[] = {
      {"cab", 1.0F, {1, 3, 1, 2, 1}},
      {"cab", 2.0F, {1, 2, 1, 1, 1}},
      {"z", 0.5F, {1, 52, 1}},
      {"", 1.0F, {1, 1}},
      // Symbols the vocabulary lacks, and bytes that are no UTF-8, are left out.
      {"c\xFF\xC3"
       "a\u4E00",
       1.0F,
       {1, 3, 1, 1}},
  };
  auto kokoro = manager(KokoroAneVariant::english);
  for (const auto& c : cases) {
    const KokoroAneSynthesisResult result =
        kokoro.synthesizeDetailedFromPhonemes(c.phonemes, std::nullopt, c.speed);
    std::int64_t frames = 0;
    for (const auto duration : result.predictedDurations) frames += duration;
    EXPECT_EQ(result.predictedDurations, c.durations) << c.phonemes << " at " << c.speed;
    EXPECT_EQ(result.acousticFrames, frames);
    EXPECT_EQ(result.encoderTokens, static_cast<std::int64_t>(c.durations.size()));
    EXPECT_EQ(result.samples.size(), static_cast<std::size_t>(frames * kSamplesPerFrame));
    EXPECT_EQ(result.sampleRate, 24000);
    EXPECT_EQ(result.phonemes, c.phonemes);
    EXPECT_FALSE(result.normalizedText);
    EXPECT_GT(result.timings.tail, 0.0);
    float peak = 0;
    for (const float sample : result.samples) peak = std::max(peak, std::abs(sample));
    EXPECT_GT(peak, 0.2F);
    EXPECT_LE(peak, 0.31F);
  }
  EXPECT_TRUE(kokoro.isLoaded());
  EXPECT_TRUE(logged("Loaded voice pack 'af_heart'"));
}

TEST_F(KokoroManagerTest, TextLongerThanOneChunkIsSplitAndJoined) {
  // Japanese takes ASCII text as phonemes as it stands, so the phoneme string is the text.
  auto kokoro = manager(KokoroAneVariant::japanese);
  const struct {
    std::size_t length;
    std::int64_t tokens;
  } cases[] = {{510, 512}, {511, 512 + 3}};
  for (const auto& c : cases) {
    const std::string text = letters('a', c.length);
    const KokoroAneSynthesisResult result = kokoro.synthesizeDetailed(text, std::nullopt, 1.0F);
    EXPECT_EQ(result.encoderTokens, c.tokens) << c.length;
    EXPECT_EQ(result.acousticFrames, c.tokens) << c.length;
    EXPECT_EQ(result.samples.size(), static_cast<std::size_t>(c.tokens * kSamplesPerFrame));
    EXPECT_EQ(result.phonemes, text);
    EXPECT_FALSE(result.normalizedText);
  }
  // The phoneme entry points never cut.
  EXPECT_EQ(failureOf<KokoroAneError>([&] {
              kokoro.synthesizeDetailedFromPhonemes(letters('a', 511), std::nullopt, 1.0F);
            }),
            "KokoroAne phoneme sequence has 511 characters (max 510).");
}

TEST_F(KokoroManagerTest, AChunkMayLastTwoThousandFramesAndNoMore) {
  auto kokoro = manager(KokoroAneVariant::english);
  // 76 "z" are 1976 frames and the two boundary ids one each: "v" (22) makes 2000.
  const std::string twoThousand = letters('z', 76) + "v";
  const KokoroAneSynthesisResult result =
      kokoro.synthesizeDetailedFromPhonemes(twoThousand, std::nullopt, 1.0F);
  EXPECT_EQ(result.acousticFrames, 2000);
  EXPECT_EQ(result.samples.size(), 2000U * kSamplesPerFrame);
  EXPECT_EQ(failureOf<KokoroAneError>([&] {
              kokoro.synthesizeDetailedFromPhonemes(letters('z', 76) + "w", std::nullopt, 1.0F);
            }),
            "KokoroAne PostAlbert produced T_a=2001 frames > MAX_FRAMES=2000. Chunk the input.");
}

TEST_F(KokoroManagerTest, ASpeedThatIsNoPositiveNumberIsRefusedBeforeAnyWork) {
  auto kokoro = manager(KokoroAneVariant::japanese);
  const struct {
    float speed;
    const char* shown;
  } cases[] = {{0.0F, "0"},
               {-1.5F, "-1.5"},
               {std::numeric_limits<float>::quiet_NaN(), "nan"},
               {std::numeric_limits<float>::infinity(), "inf"}};
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf<KokoroAneError>(
                  [&] { kokoro.synthesizeDetailed("kon'nichiwa", std::nullopt, c.speed); }),
              std::string("KokoroAne input processing failed: speed must be a positive number, "
                          "got ") +
                  c.shown);
    EXPECT_ANY_THROW(kokoro.synthesizeFromPhonemes("ab", std::nullopt, c.speed));
  }
  EXPECT_FALSE(kokoro.isLoaded());
}

TEST_F(KokoroManagerTest, WavBytesAreSixteenBitMonoAtTheResultsRate) {
  auto kokoro = manager(KokoroAneVariant::english);
  const std::vector<std::uint8_t> wav = kokoro.synthesizeFromPhonemes("cab", std::nullopt, 1.0F);
  ASSERT_EQ(wav.size(), 44U + 2U * 8U * kSamplesPerFrame);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  std::uint16_t bits = 0;
  std::memcpy(&channels, wav.data() + 22, 2);
  std::memcpy(&rate, wav.data() + 24, 4);
  std::memcpy(&bits, wav.data() + 34, 2);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(rate, 24000U);
  EXPECT_EQ(bits, 16);
}

TEST_F(KokoroManagerTest, CallsFromSeveralThreadsShareOneLoad) {
  auto kokoro = manager(KokoroAneVariant::japanese);
  std::vector<std::int64_t> frames(4);
  std::vector<std::thread> callers;
  for (std::size_t caller = 0; caller < frames.size(); ++caller) {
    callers.emplace_back([&, caller] {
      frames[caller] =
          kokoro.synthesizeDetailed(letters('b', caller + 1), std::nullopt, 1.0F).acousticFrames;
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(frames, (std::vector<std::int64_t>{4, 6, 8, 10}));
  // One load served all four.
  const auto lines = messages();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Loaded voice pack 'jf_alpha'"), 1);
}

TEST_F(KokoroManagerTest, AStopEndsTheCallWithoutAudio) {
  auto kokoro = manager(KokoroAneVariant::japanese);
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_THROW(
      kokoro.synthesizeDetailedFromPhonemes("cab", std::nullopt, 1.0F, stopped.get_token()),
      platform::CancellationError);
  EXPECT_THROW(kokoro.synthesize(letters('a', 600), std::nullopt, 1.0F, stopped.get_token()),
               platform::CancellationError);
  // A loaded engine still stops before its first stage.
  kokoro.initialize();
  EXPECT_THROW(
      kokoro.synthesizeDetailedFromPhonemes("cab", std::nullopt, 1.0F, stopped.get_token()),
      platform::CancellationError);
}

TEST_F(KokoroManagerTest, AStopBetweenChunksLeavesTheLaterChunksUnspoken) {
  // The tail stage asks for the stop once it has spoken the first chunk: the chunk ends whole,
  // and the next one is never begun.
  const fs::path tailBundle = "kokoro-82m-coreml/ANE-ja/KokoroTail_v2.mlmodelc";
  const auto tail = platform::ml::MLModel::load(fs::path(CORVANE_KOKORO_TEST_MODELS) / tailBundle);
  std::stop_source stop;
  const ScriptedModel stoppingTail(
      models() / tailBundle, tail->modelDescription(),
      [&](const platform::ml::MLFeatureProvider& input, platform::ml::MLState*) {
        stop.request_stop();
        return ScriptedOutputs{
            {"audio", tail->prediction(input)->featureValue("audio")->multiArrayValue()}};
      });
  auto kokoro = manager(KokoroAneVariant::japanese);
  EXPECT_THROW(kokoro.synthesizeDetailed(letters('a', 1200), std::nullopt, 1.0F, stop.get_token()),
               platform::CancellationError);
  EXPECT_EQ(stoppingTail.predictionCount(), 1);
}

TEST_F(KokoroManagerTest, EachVariantSpeaksWithItsDefaultVoiceUnlessTold) {
  const struct {
    KokoroAneVariant variant;
    std::optional<std::string> voice;
    const char* expected;
  } cases[] = {
      {KokoroAneVariant::english, std::nullopt, "af_heart"},
      {KokoroAneVariant::mandarin, std::nullopt, "zf_001"},
      {KokoroAneVariant::mandarin, "zf_003", "zf_003"},
      {KokoroAneVariant::japanese, std::nullopt, "jf_alpha"},
      {KokoroAneVariant::spanish, std::nullopt, "ef_dora"},
      {KokoroAneVariant::french, std::nullopt, "ff_siwis"},
  };
  for (const auto& c : cases) {
    auto settings = options(c.variant);
    settings.defaultVoice = c.voice;
    const KokoroAneManager kokoro(settings);
    EXPECT_EQ(kokoro.defaultVoice(), c.expected);
    EXPECT_FALSE(kokoro.isLoaded());
  }
}

TEST_F(KokoroManagerTest, AnotherVoiceIsLoadedAndAnUnknownOneNamed) {
  auto kokoro = manager(KokoroAneVariant::english);
  const auto heart = kokoro.synthesizeDetailedFromPhonemes("ab", std::nullopt, 1.0F);
  kokoro.setDefaultVoice("am_adam");
  const auto adam = kokoro.synthesizeDetailedFromPhonemes("ab", std::nullopt, 1.0F);
  EXPECT_TRUE(logged("Loaded voice pack 'am_adam'"));
  EXPECT_EQ(heart.samples.size(), adam.samples.size());
  const std::string failure = failureOf<KokoroAneError>(
      [&] { kokoro.synthesizeDetailedFromPhonemes("ab", std::string("xx_nobody"), 1.0F); });
  EXPECT_TRUE(
      failure.starts_with("KokoroAne voice 'xx_nobody' is not available for the english "
                          "variant. Available: af_alloy, "))
      << failure;
}

TEST_F(KokoroManagerTest, InitializeWarnsOfTheBnnsDefectOnlyOnTheAffectedBuilds) {
  const std::string warning = "This OS build has a known Apple BNNS bug";
  const struct {
    int major;
    int minor;
    std::size_t warnings;
  } cases[] = {{26, 3, 0}, {26, 4, 1}, {26, 5, 1}, {26, 6, 0}, {27, 4, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    auto settings = options(KokoroAneVariant::japanese);
    settings.systemVersion = {c.major, c.minor};
    KokoroAneManager kokoro(settings);
    const std::size_t before = warnings(warning);
    kokoro.initialize(std::set<std::string>{"jf_alpha"});
    EXPECT_EQ(warnings(warning) - before, c.warnings) << c.major << "." << c.minor;
    EXPECT_TRUE(kokoro.isLoaded());
  }
}

TEST_F(KokoroManagerTest, APreloadedVoiceThatCannotBeHadFailsInitialize) {
  auto kokoro = manager(KokoroAneVariant::japanese);
  EXPECT_THROW(kokoro.initialize(std::set<std::string>{"jf_nobody"}), KokoroAneError);
  EXPECT_TRUE(kokoro.isLoaded());
}

TEST_F(KokoroManagerTest, CleanupReleasesTheModelsUntilTheNextCall) {
  auto kokoro = manager(KokoroAneVariant::spanish);
  kokoro.initialize();
  ASSERT_TRUE(kokoro.isLoaded());
  kokoro.cleanup();
  EXPECT_FALSE(kokoro.isLoaded());
  EXPECT_EQ(kokoro.synthesizeDetailedFromPhonemes("a", std::nullopt, 1.0F).acousticFrames, 3);
  EXPECT_TRUE(kokoro.isLoaded());
}

TEST_F(KokoroManagerTest, EnglishWithoutItsLexiconAsksForItOnEveryCall) {
  auto kokoro = manager(KokoroAneVariant::english);
  kokoro.setEnglishCustomLexicon({{"water", "wˈɔɾɚ"}, {"tea", "tˈi"}});
  for (int call = 1; call <= 2; ++call) {
    const auto result = kokoro.synthesizeDetailed("Water, tea.", std::nullopt, 1.0F);
    EXPECT_EQ(result.phonemes, "wˈɔTɚ, tˈi.");
    EXPECT_EQ(result.normalizedText, "Water, tea.");
    EXPECT_EQ(requestsFor("us_lexicon_cache.json"), static_cast<std::size_t>(call));
  }
  // New entries apply to the next call.
  kokoro.setEnglishCustomLexicon({{"water", "wˈɑːtə"}, {"tea", "tˈiː"}});
  EXPECT_EQ(kokoro.phonemize("water tea"), "wˈɑːtə tˈiː");
}

TEST_F(KokoroManagerTest, EnglishKeepsItsPhonemizerOnceTheLexiconLoads) {
  writeText(
      models() / "kokoro" / "us_lexicon_cache.json",
      R"({"lower": {"butter": ["b", "ˈ", "ʌ", "ɾ", "ɚ"], "bread": ["b", "ɹ", "ˈ", "ɛ", "d"]},)"
      R"( "caseSensitive": {"Bread": ["b", "ɹ", "ˈ", "ɛ", "d"]}})");
  auto kokoro = manager(KokoroAneVariant::english);
  EXPECT_EQ(kokoro.phonemize("bread butter"), "bɹˈɛd bˈʌTɚ");
  // Kept: the file is not read again.
  fs::remove(models() / "kokoro" / "us_lexicon_cache.json");
  EXPECT_EQ(kokoro.phonemize("butter"), "bˈʌTɚ");
  EXPECT_EQ(requestsFor("us_lexicon_cache.json"), 0U);
  EXPECT_EQ(warnings("English lexicon unavailable"), 0U);
}

TEST_F(KokoroManagerTest, EnglishWithoutModelsWarnsAndStillUsesTheCustomLexicon) {
  fs::remove_all(models() / "kokoro-82m-coreml");
  auto kokoro = manager(KokoroAneVariant::english);
  kokoro.setEnglishCustomLexicon({{"tea", "tˈi"}});
  EXPECT_EQ(kokoro.phonemize("tea"), "tˈi");
  EXPECT_EQ(kokoro.phonemize("tea"), "tˈi");
  EXPECT_EQ(warnings("English lexicon unavailable ("), 2U);
}

#ifdef CORVANE_TTS_G2P_TEST_MODELS
TEST_F(KokoroManagerTest, EnglishInitializePreparesTheFrontEndOnce) {
  // The tiny G2P models spell a word's letters back, in the cache the shared model reads.
  const fs::path shared = cache_.path() / "corvane/Models/kokoro";
  fs::create_directories(shared);
  fs::copy(fs::path(CORVANE_TTS_G2P_TEST_MODELS) / "float32/Models/kokoro", shared,
           fs::copy_options::recursive);
  auto kokoro = manager(KokoroAneVariant::english);
  kokoro.setEnglishCustomLexicon({{"water", "wˈɔɾɚ"}});
  kokoro.initialize();
  EXPECT_TRUE(kokoro.isLoaded());
  EXPECT_EQ(requestsFor("us_lexicon_cache.json"), 1U);
  const auto result = kokoro.synthesizeDetailed("water jug", std::nullopt, 1.0F);
  EXPECT_EQ(result.phonemes, "wˈɔTɚ jug");
  EXPECT_EQ(requestsFor("us_lexicon_cache.json"), 2U);
  // Prepared once: only the phonemizer, still without its lexicon, asks again.
  EXPECT_EQ(kokoro.phonemizeEnglish("water jug"), result.phonemes);
  EXPECT_EQ(requestsFor("us_lexicon_cache.json"), 3U);
}
#endif

TEST_F(KokoroManagerTest, EnglishInitializeFailsUntilTheSharedG2PModelsArrive) {
  auto kokoro = manager(KokoroAneVariant::english);
  EXPECT_ANY_THROW(kokoro.initialize());
  const std::size_t asked = hub_.requests().size();
  EXPECT_GT(asked, 0U);
  EXPECT_ANY_THROW(kokoro.initialize());
  EXPECT_GT(hub_.requests().size(), asked);
}

TEST_F(KokoroManagerTest, JapaneseRomanizedTextPassesThroughAndKanaGoesToTheFrontEnd) {
  auto kokoro = manager(KokoroAneVariant::japanese);
  const auto front = kokoro.frontEnd("kon'nichiwa");
  EXPECT_FALSE(front.normalizedText);
  EXPECT_EQ(front.phonemes, "kon'nichiwa");
  // The dictionaries are not on the hub: the front end was asked for and its assets fetched.
  for (const char* text : {"こんにちは", "room 2", ""}) {
    EXPECT_ANY_THROW(kokoro.frontEnd(text)) << text;
  }
  EXPECT_GT(requestsFor("ANE-ja/assets/sys.dic"), 0U);
}

#ifdef CORVANE_JA_TEST_DICTIONARY
TEST_F(KokoroManagerTest, JapaneseTextIsReadThroughItsDictionaryAndSpoken) {
  const fs::path assets = models() / "kokoro-82m-coreml/ANE-ja/g2p";
  fs::create_directories(assets);
  for (const char* name : {"sys.dic", "unk.dic", "char.bin", "matrix.bin"}) {
    fs::create_symlink(fs::path(CORVANE_JA_TEST_DICTIONARY) / name, assets / name);
  }
  writeText(assets / "ja_words.txt", "こんにちは\n");
  auto kokoro = manager(KokoroAneVariant::japanese);
  const std::string text = "こんにちは、世界。";
  const auto result = kokoro.synthesizeDetailed(text, std::nullopt, 1.0F);
  ASSERT_TRUE(result.normalizedText);
  EXPECT_EQ(result.phonemes, kokoro.phonemize(text));
  EXPECT_TRUE(KokoroAnePhonemeText::looksLikePhonemes(result.phonemes)) << result.phonemes;
  EXPECT_EQ(result.samples.size(), static_cast<std::size_t>(result.acousticFrames) * 600U);
  EXPECT_GT(result.encoderTokens, 5);
  EXPECT_TRUE(hub_.requests().empty());
}
#endif

TEST_F(KokoroManagerTest, MandarinWithoutHanziIsTakenAsPhonemes) {
  auto kokoro = manager(KokoroAneVariant::mandarin);
  const auto front = kokoro.frontEnd("ni hao");
  EXPECT_FALSE(front.normalizedText);
  EXPECT_EQ(front.phonemes,
            NemoTextNormalizer::normalize("ni hao", NemoTextNormalizer::Language::mandarin));
  EXPECT_TRUE(kokoro.isLoaded());
  const auto result = kokoro.synthesizeDetailed("ni hao", std::nullopt, 1.0F);
  EXPECT_EQ(result.phonemes, front.phonemes);
  EXPECT_TRUE(logged("Loaded voice pack 'zf_001'"));
}

TEST_F(KokoroManagerTest, SpanishAndFrenchWithoutPhonemesQuoteTheInput) {
  auto spanish = manager(KokoroAneVariant::spanish);
  const auto hola = spanish.synthesizeDetailed("hola", std::nullopt, 1.0F);
  EXPECT_EQ(hola.normalizedText, "hola");
  EXPECT_FALSE(hola.phonemes.empty());
  EXPECT_GT(hola.samples.size(), 0U);
  EXPECT_EQ(failureOf<KokoroAneError>([&] { spanish.phonemize("¡¿...?!"); }),
            "KokoroAne input processing failed: G2P produced no phonemes for '¡¿...?!'.");

  // A French lexicon that knows nothing: punctuation alone has no word to look up.
  writeText(models() / "kokoro" / "fr_lexicon_cache.json", R"({"lower": {"oui": ["w", "i"]}})");
  auto french = manager(KokoroAneVariant::french);
  EXPECT_EQ(failureOf<KokoroAneError>([&] { french.phonemize("« … »"); }),
            "KokoroAne input processing failed: G2P produced no phonemes for '« … »'.");
  EXPECT_EQ(french.frontEnd("oui").normalizedText, "oui");
}

}  // namespace
}  // namespace corvane::kokoro_ane_manager_test
