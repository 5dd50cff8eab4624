#include "engine/tts/paradee/paradee_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>

#include "engine/models/model_registry.h"
#include "engine/tts/frontend/kokoro_ane_vocab.h"
#include "engine/tts/paradee/paradee_error.h"
#include "engine/tts/paradee/paradee_noise.h"
#include "engine/tts/paradee/testing/paradee_scripted_models.h"
#include "engine/tts/paradee/testing/paradee_test_repository.h"
#include "platform/clock/virtual_clock.h"
#include "platform/error/error.h"
#include "platform/log/capture_sink.h"

namespace corvane {
namespace paradee_manager_test {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

constexpr const char* kLexicon =
    R"({"lower": {"hello": ["h", "ə", "l", "ˈ", "O"], "world": ["w", "ˈ", "ɜ", "ɹ", "l", "d"],)"
    R"( "water": ["w", "ˈ", "ɔ", "ɾ", "ɚ"], "uh": ["ˈ", "ʌ", "ʔ", "ʌ"]}, "caseSensitive": {}})";

// A loopback hub with the tiny repository, a models folder and a synthesis cache of the test's
// own holding the tiny G2P models (which spell a word as its letters) and a small lexicon.
class ParadeeManagerTest : public ::testing::Test {
 protected:
  ParadeeManagerTest() {
    ModelRegistry::setBaseURL(hub_.baseURL());
    paradee_testing::publishTinyRepository(hub_);
    cache_.installG2P();
    cache_.writeLexicon(kLexicon);
  }

  fs::path models() const { return folder_ / "Models"; }
  std::unique_ptr<ParadeeManager> manager(ParadeeVariant variant = ParadeeVariant::int8) {
    return std::make_unique<ParadeeManager>(variant, models(), MLComputeUnits::cpuOnly);
  }

  // What the tiny models make of a phoneme chunk: per id, id mod 3 + 1 frames, each sample
  // 0.1 × noise + 0.03 id + 0.0604 (the channel means of its two feature columns).
  std::vector<float> expectedChunk(const std::string& phonemes, std::uint64_t seed) const {
    const KokoroAneVocab vocab =
        KokoroAneVocab::load(paradee_testing::tinyModels() / "repository/int8/vocab.json");
    std::vector<float> levels;
    for (const std::int32_t id : vocab.encode(phonemes)) {
      for (int frame = 0; frame < id % 3 + 1; ++frame) levels.push_back(0.03F * id + 0.0604F);
    }
    std::vector<float> samples(levels.size() * 600);
    ParadeeNoise::fill(seed, samples);
    for (std::size_t index = 0; index < samples.size(); ++index) {
      samples[index] = 0.1F * samples[index] + levels[index / 600];
    }
    return samples;
  }

  static void expectNear(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t index = 0; index < actual.size(); ++index) {
      ASSERT_NEAR(actual[index], expected[index], 1e-4F) << index;
    }
  }

  template <typename Call>
  static ParadeeError errorOf(Call call) {
    try {
      call();
    } catch (const ParadeeError& error) {
      return error;
    }
    ADD_FAILURE() << "no ParadeeError";
    return ParadeeError::predictionFailed("none");
  }

  platform::net::testing::TestHub hub_;
  platform::testing::TemporaryFolder folder_;
  paradee_testing::ScopedSynthesisCache cache_;
};

// The repository comes from the loopback hub, and text goes through the lexicon, the G2P model
// (which spells "zebra"), the tap and glottal-stop stand-ins and both models. The two variants
// give "d" in different ranks and the same audio.
TEST_F(ParadeeManagerTest, SpeaksTextThroughTheEnglishFrontEndOnBothVariants) {
  std::vector<std::vector<float>> spoken;
  for (const ParadeeVariant variant : ParadeeVariants::allCases()) {
    SCOPED_TRACE(ParadeeVariants::rawValue(variant));
    auto engine = manager(variant);
    engine->initialize();
    EXPECT_TRUE(engine->isAvailable());
    EXPECT_EQ(ParadeeManager::sampleRate(), 24000);
    EXPECT_EQ(engine->phonemes("Hello world."), "h\u0259l\u02c8O w\u02c8\u025c\u0279ld.");
    EXPECT_EQ(engine->phonemes("Water, uh? Zebra"),
              "w\u02c8\u0254T\u025a, \u02c8\u028ct\u028c? zebra");
    spoken.push_back(engine->synthesize("Hello world.", 1.0F, 42));
    expectNear(spoken.back(), expectedChunk("h\u0259l\u02c8O w\u02c8\u025c\u0279ld.", 42));
  }
  EXPECT_EQ(spoken[0], spoken[1]);
}

TEST_F(ParadeeManagerTest, EverySentenceIsSpokenWithTheNextSeedAndJoinedWithoutPauses) {
  auto engine = manager();
  engine->initialize();
  const std::vector<float> audio = engine->synthesize("Hello. World zebra!\n\nWater 3.5", 1.0F, 9);
  std::vector<float> expected;
  std::uint64_t seed = 9;
  for (const char* sentence : {"Hello.", "World zebra!", "Water 3.5"}) {
    const std::vector<float> chunk = expectedChunk(engine->phonemes(sentence), seed++);
    expected.insert(expected.end(), chunk.begin(), chunk.end());
  }
  expectNear(audio, expected);
  // A phoneme string is spoken as it stands.
  expectNear(engine->synthesizePhonemes("h\u0259l\u02c8O", 1.0F, 3),
             expectedChunk("h\u0259l\u02c8O", 3));
}

TEST_F(ParadeeManagerTest, NothingSpeaksBeforeInitializeAndCleanupReleasesTheModels) {
  auto engine = manager();
  EXPECT_FALSE(engine->isAvailable());
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { engine->synthesize("Hello.", 1.0F, 1); },
           [&] { engine->synthesizePhonemes("h\u0259l\u02c8O", 1.0F, 1); },
           [&] { engine->phonemes("Hello."); }}) {
    EXPECT_EQ(errorOf(call).kind(), ParadeeErrorKind::notInitialized);
  }
  engine->initialize();
  engine->initialize();
  EXPECT_TRUE(engine->isAvailable());
  engine->cleanup();
  EXPECT_FALSE(engine->isAvailable());
  EXPECT_EQ(errorOf([&] { engine->synthesize("Hello.", 1.0F, 1); }).kind(),
            ParadeeErrorKind::notInitialized);
  // The front end stays ready; without the vocabulary the phonemizer has no lexicon and says so.
  const platform::log::ScopedCaptureSink sink;
  EXPECT_EQ(engine->phonemes("hello"), "hello");
  ASSERT_FALSE(sink.records().empty());
  EXPECT_EQ(sink.records().back().message,
            "English lexicon unavailable (Paradee backend is not initialized; call initialize() "
            "first.); using BART G2P only");
  engine->initialize();
  EXPECT_EQ(engine->phonemes("hello"), "h\u0259l\u02c8O");
  EXPECT_FALSE(engine->synthesize("Hello.", 1.0F, 1).empty());
}

TEST_F(ParadeeManagerTest, TextWithNothingSpeakableIsRefused) {
  auto engine = manager();
  engine->initialize();
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { engine->synthesize("\n\n  \n", 1.0F, 1); },
           [&] { engine->synthesizePhonemes("\u00a7\u00a7\u00a7", 1.0F, 1); },
           [&] { engine->synthesizePhonemes("", 1.0F, 1); }}) {
    const ParadeeError error = errorOf(call);
    EXPECT_EQ(error.kind(), ParadeeErrorKind::inputProcessingFailed);
    EXPECT_STREQ(error.what(), "Paradee input processing failed: no speakable phonemes in input");
  }
}

TEST_F(ParadeeManagerTest, AFrontEndThatFailedToLoadLeavesTextUnspokenUntilItLoads) {
  // A cache without the G2P models, which the hub does not have either.
  const paradee_testing::ScopedSynthesisCache bare;
  bare.writeLexicon(kLexicon);
  auto engine = manager();
  EXPECT_ANY_THROW(engine->initialize());
  EXPECT_TRUE(engine->isAvailable());
  EXPECT_EQ(errorOf([&] { engine->synthesize("Hello.", 1.0F, 1); }).kind(),
            ParadeeErrorKind::notInitialized);
  EXPECT_FALSE(engine->synthesizePhonemes("h\u0259l\u02c8O", 1.0F, 1).empty());
  bare.installG2P();
  engine->initialize();
  expectNear(engine->synthesize("Hello", 1.0F, 1), expectedChunk("h\u0259l\u02c8O", 1));
}

TEST_F(ParadeeManagerTest, AnUnreadableLexiconLeavesWordsToTheG2PModelAndIsTriedAgain) {
  cache_.writeLexicon("not json");
  auto engine = manager();
  engine->initialize();
  {
    const platform::log::ScopedCaptureSink sink;
    EXPECT_EQ(engine->phonemes("hello world"), "hello world");
    expectNear(engine->synthesize("hello", 1.0F, 5), expectedChunk("hello", 5));
    std::vector<std::string> warnings;
    for (const auto& record : sink.records()) {
      if (record.category == "ParadeeManager") warnings.push_back(record.message);
    }
    ASSERT_EQ(warnings.size(), 2u);
    for (const std::string& warning : warnings) {
      EXPECT_TRUE(warning.starts_with("English lexicon unavailable (")) << warning;
      EXPECT_TRUE(warning.ends_with("); using BART G2P only")) << warning;
    }
  }
  // Nothing was kept of the failure: the next text reads the mended lexicon, and keeps it.
  cache_.writeLexicon(kLexicon);
  EXPECT_EQ(engine->phonemes("hello"), "h\u0259l\u02c8O");
  cache_.writeLexicon("not json");
  EXPECT_EQ(engine->phonemes("hello"), "h\u0259l\u02c8O");
}

TEST_F(ParadeeManagerTest, AStopRequestEndsTheSynthesisBeforeTheNextChunk) {
  auto engine = manager();
  engine->initialize();
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(engine->synthesize("Hello.", 1.0F, 1, stop.get_token()),
               platform::CancellationError);
  EXPECT_THROW(engine->synthesizePhonemes("h\u0259l\u02c8O", 1.0F, 1, stop.get_token()),
               platform::CancellationError);
}

// Long phoneme strings are cut into chunks of at most 510 scalars, after their last space or
// break character; chunk i takes seed + i, a chunk with no known phoneme is skipped but keeps
// its index, and the audio of the chunks is joined as it is.
TEST_F(ParadeeManagerTest, LongPhonemeStringsAreSpokenChunkByChunk) {
  const struct {
    std::string label;
    std::string phonemes;
    // Per spoken chunk: its index and its number of ids.
    std::vector<std::pair<std::uint64_t, std::size_t>> chunks;
  } cases[] = {
      {"fits", std::string(510, 'a'), {{0, 512}}},
      {"hard cut", std::string(511, 'a'), {{0, 512}, {1, 3}}},
      {"cut after the break",
       std::string(300, 'a') + ", " + std::string(300, 'b'),
       {{0, 303}, {1, 302}}},
      {"unknown chunk skipped",
       [] {
         std::string unknown;
         for (int i = 0; i < 510; ++i) unknown += "\u00a7";
         return unknown + " a";
       }(),
       {{1, 3}}},
  };
  const fs::path folder = paradee_testing::copyTinyVariant(models(), ParadeeVariant::int8);
  const paradee_testing::ScriptedParadeeModels scripted(folder);
  auto engine = manager();
  engine->initialize();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::size_t before = scripted.textInputs().size();
    const std::vector<float> audio = engine->synthesizePhonemes(c.phonemes, 1.0F, 100);
    const auto inputs = scripted.textInputs();
    ASSERT_EQ(inputs.size() - before, c.chunks.size());
    std::vector<float> expected;
    for (std::size_t index = 0; index < c.chunks.size(); ++index) {
      EXPECT_EQ(inputs[before + index].size(), c.chunks[index].second);
      // The scripted acoustic model answers with its noise: one frame per id.
      std::vector<float> noise(c.chunks[index].second * 600);
      ParadeeNoise::fill(100 + c.chunks[index].first, noise);
      expected.insert(expected.end(), noise.begin(), noise.end());
    }
    EXPECT_EQ(audio, expected);
  }
}

// A download that stalls leaves its partial file and fails initialize; the next initialize
// resumes the file where it stopped instead of starting over. The hub sends each attempt's bytes
// slowly, as a busy machine would deliver them.
TEST_F(ParadeeManagerTest, AStalledDownloadFailsAndTheNextInitializeResumesIt) {
  platform::clock::VirtualClock clock;
  const std::string path = "int8/ParadeeText.mlmodelc/model.onnx";
  const std::string target =
      platform::net::testing::TestHub::resolveTarget(repoId(Repo::paradeeInt8), "main", path);
  constexpr std::size_t bytesPerAttempt = 100;
  platform::net::testing::TestHttpResponse stall;
  stall.stallAfterBytes = bytesPerAttempt;
  stall.chunkBytes = bytesPerAttempt / 2;
  stall.chunkDelay = std::chrono::milliseconds(20);
  for (int attempt = 0; attempt < 4; ++attempt) hub_.enqueueShaped(target, stall);
  ParadeeManager engine(ParadeeVariant::int8, models(), MLComputeUnits::cpuOnly,
                        TransferContext{{}, &clock});
  const fs::path partial =
      models() / "paradee-8m-coreml/int8/ParadeeText.mlmodelc/model.onnx.partial";

  const platform::log::ScopedCaptureSink sink;
  const auto stallsLogged = [&] {
    std::size_t count = 0;
    for (const auto& record : sink.records()) {
      // The watchdog's own line, once per attempt it cancels.
      if (record.message.find("; cancelling for retry.") != std::string::npos) ++count;
    }
    return count;
  };
  auto first = std::async(std::launch::async, [&] { engine.initialize(); });
  // Virtual time moves only when every attempt the hub has seen holds all its bytes (the
  // watchdog then judges a true stall), or to end the pause before the next attempt.
  std::size_t pausesEnded = 0;
  while (first.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    // Asked while the download holds the engine: the answer does not wait for it.
    EXPECT_FALSE(engine.isAvailable());
    const std::size_t stalls = stallsLogged();
    const std::size_t attempts = hub_.requestsFor(target).size();
    std::error_code missing;
    const auto held = fs::file_size(partial, missing);
    if (attempts == stalls + 1 && !missing && held == attempts * bytesPerAttempt) {
      clock.advance(std::chrono::seconds(2));
    } else if (attempts == stalls && pausesEnded < stalls && clock.pendingAlarmCount() > 0) {
      clock.advanceTo(*clock.nextAlarmDeadline());
      pausesEnded = stalls;
    }
  }
  const ParadeeError error = errorOf([&] { first.get(); });
  EXPECT_EQ(error.kind(), ParadeeErrorKind::downloadFailed);
  EXPECT_NE(std::string(error.what()).find("stalled"), std::string::npos) << error.what();
  EXPECT_FALSE(engine.isAvailable());
  ASSERT_TRUE(fs::exists(partial));
  const auto kept = fs::file_size(partial);
  EXPECT_EQ(kept, 4 * bytesPerAttempt);

  hub_.clearRequests();
  engine.initialize();
  EXPECT_TRUE(engine.isAvailable());
  const auto resumed = hub_.requestsFor(target);
  ASSERT_EQ(resumed.size(), 1u);
  EXPECT_EQ(resumed[0].headers.value("Range"), "bytes=" + std::to_string(kept) + "-");
  expectNear(engine.synthesize("Hello", 1.0F, 1), expectedChunk("h\u0259l\u02c8O", 1));
}

}  // namespace paradee_manager_test
}  // namespace corvane
