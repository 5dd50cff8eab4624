#include "engine/tts/inflect/inflect_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "engine/models/testing/download_fixture.h"
#include "engine/models/testing/hub_test_support.h"
#include "engine/tts/inflect/inflect_error.h"
#include "engine/tts/inflect/inflect_symbols.h"
#include "engine/tts/inflect/testing/inflect_test_hub.h"

namespace corvane {
namespace inflect_manager_test {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

constexpr const char* kKokoroRepo = "CorvaneLabs/kokoro-82m-coreml";
constexpr const char* kLexicon = R"({"lower": {"yes": ["j", "ɛ", "s"]}, "caseSensitive": {}})";

// What the tiny encoder steers: the frames of a symbol and its channel-mean prior.
std::int64_t framesOf(std::int32_t id) { return id == 0 ? 1 : id == 171 ? 64 : 1 + id % 3; }
float priorOf(std::int32_t id, InflectVariant variant) {
  const float channels = static_cast<float>(InflectConstants::interChannels(variant));
  return 0.002F * static_cast<float>(id) - 0.1F + 0.001F * (channels - 1.0F) / 2.0F;
}
std::int64_t framesOf(const std::string& phonemes) {
  std::int64_t frames = 0;
  for (const std::int32_t id : InflectSymbols::intersperseBlank(InflectSymbols::encode(phonemes))) {
    frames += framesOf(id);
  }
  return frames;
}

std::vector<float> joined(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The tiny Inflect repository and stand-ins of the shared English assets on the loopback hub,
// the repository also in the models folder; the synthesis cache in a temporary folder.
class InflectManagerTest : public testing::DownloadFixture {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    environment_.set("XDG_CACHE_HOME", cache_.path().string());
    testing::publishInflectRepository(hub_, SAYL_INFLECT_TEST_MODELS);
    // Both variants in the models folder already: the tests of downloads start without them.
    fs::copy(fs::path(SAYL_INFLECT_TEST_MODELS) / "inflect-v2-coreml", repositories(),
             fs::copy_options::recursive);
    // Stand-ins of the shared G2P assets: the tests that run text hand in a G2P of their own or
    // publish the tiny real models over these.
    addCompiledModel(kKokoroRepo, "main", "G2PEncoder.mlmodelc");
    addCompiledModel(kKokoroRepo, "main", "G2PDecoder.mlmodelc");
    hub_.addFile(kKokoroRepo, "main", "g2p_vocab.json", "{}");
  }

  // Every word spelled as its letters, in place of the process-wide G2P model.
  static StyleTTS2Phonemizer::GraphemeToPhoneme spelling() {
    return [](std::string_view word) {
      std::vector<std::string> letters;
      for (const char c : word) letters.emplace_back(1, c);
      return std::optional(letters);
    };
  }

  std::unique_ptr<InflectManager> manager(InflectVariant variant = InflectVariant::micro,
                                          float noiseScale = 0.0F,
                                          StyleTTS2Phonemizer::GraphemeToPhoneme g2p = spelling()) {
    return std::make_unique<InflectManager>(variant, models(), MLComputeUnits::all, noiseScale,
                                            1.0F, std::move(g2p));
  }

  fs::path repositories() const { return models() / "inflect-v2-coreml"; }

  void publishLexicon(const std::string& json) {
    hub_.addFile(kKokoroRepo, "main", "us_lexicon_cache.json", json);
  }

  InflectError failureOf(const std::function<void()>& work) {
    try {
      work();
    } catch (const InflectError& error) {
      return error;
    }
    ADD_FAILURE() << "no error";
    return InflectError::notInitialized();
  }

  testing::ScopedEnvironment environment_;
  platform::testing::TemporaryFolder cache_;
};

TEST_F(InflectManagerTest, PhonemesAreSpokenByTheModelsOfEitherVariant) {
  publishLexicon(kLexicon);
  for (const InflectVariant variant : kInflectVariants) {
    SCOPED_TRACE(std::string(rawValue(variant)));
    auto subject = manager(variant);
    subject->initialize();
    EXPECT_TRUE(subject->isAvailable());
    const std::string phonemes = "həlˈoʊ";
    const std::vector<float> audio = subject->synthesizeIpa(phonemes, 7);
    ASSERT_EQ(audio.size(), static_cast<std::size_t>(framesOf(phonemes) * 256));
    // Without noise each frame holds its symbol's prior: the blank, then "h" for three frames.
    EXPECT_NEAR(audio[128], priorOf(0, variant), 1e-6);
    EXPECT_NEAR(audio[256 + 128], priorOf(50, variant), 1e-6);
    EXPECT_EQ(audio.front(), 0.0F);
    EXPECT_EQ(audio.back(), 0.0F);
  }
}

TEST_F(InflectManagerTest, ChunksAreJoinedByThePauseTheirPunctuationAsks) {
  publishLexicon(kLexicon);
  auto subject = manager(InflectVariant::nano, 0.667F);
  subject->initialize();
  // 235 characters and a space: the first window of 240 ends in the answer's first word, so the
  // cut falls after the question.
  const std::string question = std::string(234, 'a') + "?";
  const std::string answer = "jˈɛs ɪt ɪz";
  const std::string digits(240, '7');
  struct Case {
    const char* name;
    std::string input;
    std::uint64_t seed;
    std::vector<float> expected;
  };
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {"a question, then its answer", question + " " + answer, 5,
       joined({subject->synthesizeIpa(question, 5), std::vector<float>(6720),
               subject->synthesizeIpa(answer, 6)})},
      {"the seed wraps around", question + " " + answer, top,
       joined({subject->synthesizeIpa(question, top), std::vector<float>(6720),
               subject->synthesizeIpa(answer, 0)})},
      {"a chunk without a symbol leaves its pause", digits + answer, 5,
       joined({std::vector<float>(1920), subject->synthesizeIpa(answer, 6)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(subject->synthesizeIpa(c.input, c.seed), c.expected);
  }
  EXPECT_EQ(subject->synthesizeIpa(answer, 11), subject->synthesizeIpa(answer, 11));
  EXPECT_NE(subject->synthesizeIpa(answer, 11), subject->synthesizeIpa(answer, 12));
}

TEST_F(InflectManagerTest, InputWithoutSpeechOrWithDurationsNoBucketHoldsIsRefused) {
  publishLexicon(kLexicon);
  auto subject = manager();
  subject->initialize();
  // 40 symbols of 64 frames and 41 blanks of one.
  std::string longSymbols;
  for (int i = 0; i < 40; ++i) longSymbols += "→";
  struct Case {
    const char* name;
    std::string phonemes;
    InflectErrorKind kind;
    std::string message;
  };
  const Case cases[] = {
      {"only blanks", " \t\n ", InflectErrorKind::inputProcessingFailed,
       "Inflect input processing failed: no speakable phonemes in input"},
      {"no known symbol", "123456", InflectErrorKind::inputProcessingFailed,
       "Inflect input processing failed: synthesis produced no audio"},
      {"an infinite duration", "ə↓ə", InflectErrorKind::durationOverflow,
       "Predicted duration 9223372036854775807 frames exceeds the largest bucket (2048); "
       "shorten the input chunk."},
      {"a NaN duration", "ə↑ə", InflectErrorKind::durationOverflow,
       "Predicted duration 9223372036854775807 frames exceeds the largest bucket (2048); "
       "shorten the input chunk."},
      {"too many long symbols", longSymbols, InflectErrorKind::durationOverflow,
       "Predicted duration 2601 frames exceeds the largest bucket (2048); shorten the input "
       "chunk."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InflectError error = failureOf([&] { subject->synthesizeIpa(c.phonemes, 1); });
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(std::string(error.what()), c.message);
  }
  // A second chunk that fails ends the call; the first chunk's audio goes with it.
  const InflectError late =
      failureOf([&] { subject->synthesizeIpa(std::string(236, 'a') + ". ə↓ə", 1); });
  EXPECT_EQ(late.kind(), InflectErrorKind::durationOverflow);

  // A manager made with a speed that has no frame count, and a call asked to stop.
  auto negative = std::make_unique<InflectManager>(InflectVariant::micro, models(),
                                                   MLComputeUnits::all, 0.0F, -1.0F, spelling());
  negative->initialize();
  EXPECT_EQ(failureOf([&] { negative->synthesizeIpa("ə", 1); }).kind(),
            InflectErrorKind::inputProcessingFailed);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(subject->synthesizeIpa("ə", 1, stop.get_token()), platform::CancellationError);
}

TEST_F(InflectManagerTest, NothingSpeaksOutsideInitializeAndCleanup) {
  publishLexicon(kLexicon);
  auto subject = manager();
  EXPECT_FALSE(subject->isAvailable());
  EXPECT_EQ(failureOf([&] { subject->synthesize("hello", 1); }).kind(),
            InflectErrorKind::notInitialized);
  EXPECT_EQ(failureOf([&] { subject->synthesizeIpa("ə", 1); }).kind(),
            InflectErrorKind::notInitialized);
  subject->initialize();
  hub_.clearRequests();
  const std::size_t lines = messages().size();
  subject->initialize();
  EXPECT_TRUE(hub_.requests().empty());
  EXPECT_EQ(messages().size(), lines);
  const std::vector<float> before = subject->synthesizeIpa("ə", 1);

  subject->cleanup();
  EXPECT_FALSE(subject->isAvailable());
  EXPECT_EQ(failureOf([&] { subject->synthesizeIpa("ə", 1); }).kind(),
            InflectErrorKind::notInitialized);
  EXPECT_EQ(failureOf([&] { subject->synthesize("hello", 1); }).kind(),
            InflectErrorKind::notInitialized);
  subject->initialize();
  EXPECT_TRUE(subject->isAvailable());
  EXPECT_EQ(subject->synthesizeIpa("ə", 1), before);
}

// A stall that outlasts the retries fails initialize(); the next call resumes the download and
// the engine speaks.
TEST_F(InflectManagerTest, AStalledDownloadThenAnInitializeThatResumesIt) {
  publishLexicon(kLexicon);
  const std::string target = platform::net::testing::TestHub::resolveTarget(
      testing::kInflectRepo, "main", "micro/synthesizer_f1024.mlmodelc/model.onnx");
  platform::net::testing::TestHttpResponse stall;
  stall.stallAfterBytes = 64;
  for (int attempt = 0; attempt < 4; ++attempt) hub_.enqueueShaped(target, stall);
  fs::remove_all(repositories());
  auto subject = manager();
  const InflectError error = failureOf([&] {
    runAdvancing([&] { subject->initialize({}, TransferContext{{}, &clock_}); });
  });
  EXPECT_EQ(error.kind(), InflectErrorKind::downloadFailed);
  EXPECT_FALSE(subject->isAvailable());
  EXPECT_EQ(failureOf([&] { subject->synthesizeIpa("ə", 1); }).kind(),
            InflectErrorKind::notInitialized);

  hub_.clearRequests();
  std::vector<DownloadProgress> progress;
  subject->initialize([&](const DownloadProgress& report) { progress.push_back(report); });
  ASSERT_EQ(hub_.requestsFor(target).size(), 1u);
  EXPECT_TRUE(hub_.requestsFor(target)[0].headers.value("Range").has_value());
  EXPECT_FALSE(progress.empty());
  EXPECT_TRUE(subject->isAvailable());
  EXPECT_FALSE(subject->synthesizeIpa("ə", 1).empty());
}

// Text runs through the real English front end: the lexicon fetched into the synthesis cache
// (filtered to the symbols the encoder knows), the tiny copying G2P model for other words.
TEST_F(InflectManagerTest, TextIsPhonemizedByTheLexiconAndTheSharedG2PModel) {
#ifndef SAYL_INFLECT_G2P_TEST_MODELS
  GTEST_SKIP() << "the tiny G2P models were not made";
#else
  const fs::path g2p = fs::path(SAYL_INFLECT_G2P_TEST_MODELS) / "float32" / "Models" / "kokoro";
  for (const auto& entry : fs::recursive_directory_iterator(g2p)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = entry.path().lexically_relative(g2p).generic_string();
    if (!relative.starts_with("G2P") && relative != "g2p_vocab.json") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    hub_.addFile(kKokoroRepo, "main", relative,
                 {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  }
  publishLexicon(
      R"({"lower": {"hello": ["h", "ə", "1", "l", "ˈ", "o", "ʊ"], "yes": ["j", "ɛ", "s"]},)"
      R"( "caseSensitive": {}})");
  const auto subject = InflectManager::downloadAndCreate(InflectVariant::micro, std::nullopt,
                                                         MLComputeUnits::cpuOnly);
  EXPECT_TRUE(logged("Inflect micro ready \u2014 lexicon 2 entries, compute cpuOnly"));
  EXPECT_TRUE(fs::exists(cache_.path() / "corvane" / "Models" / "inflect-v2-coreml" / "micro"));
  // "hello" from the lexicon without the digit the encoder does not know, "world" spelled by
  // the G2P model.
  EXPECT_EQ(subject->synthesize("Hello world", 3), subject->synthesizeIpa("həlˈoʊ world", 3));
  EXPECT_NE(subject->synthesize("Hello world", 3), subject->synthesizeIpa("hello world", 3));
  EXPECT_EQ(failureOf([&] { subject->synthesize("   ", 3); }).kind(),
            InflectErrorKind::inputProcessingFailed);
#endif
}

// Without a lexicon the front end is a warning: phonemes still speak, and text goes to the G2P
// alone, whose failures leave nothing to speak.
TEST_F(InflectManagerTest, AFrontEndThatCannotLoadLeavesPhonemeSynthesis) {
  auto subject = manager(InflectVariant::micro, 0.0F,
                         [](std::string_view) -> std::optional<std::vector<std::string>> {
                           throw std::runtime_error("G2P model unavailable");
                         });
  subject->initialize();
  EXPECT_TRUE(subject->isAvailable());
  const auto warnings = testing::messagesOf(sink_, "InflectManager");
  ASSERT_FALSE(warnings.empty());
  EXPECT_TRUE(warnings.back().starts_with("English frontend load failed (")) << warnings.back();
  EXPECT_NE(warnings.back().find("text synthesis unavailable, use synthesize(ipa:). Detail: "),
            std::string::npos);
  EXPECT_FALSE(subject->synthesizeIpa("həlˈoʊ", 1).empty());
  const InflectError error = failureOf([&] { subject->synthesize("hello", 1); });
  EXPECT_EQ(error.kind(), InflectErrorKind::phonemizationFailed);
  EXPECT_TRUE(std::string(error.what()).starts_with("Inflect phonemization failed: "));
}

}  // namespace inflect_manager_test
}  // namespace corvane
