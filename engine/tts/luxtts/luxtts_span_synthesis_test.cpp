#include "engine/tts/luxtts/luxtts_span_synthesis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/foundation/app_logger.h"
#include "engine/tts/luxtts/luxtts_error.h"
#include "platform/error/error.h"

namespace corvane {
namespace luxtts_span_synthesis_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr LuxTtsTokenId wordId = 4;
constexpr LuxTtsTokenId spaceId = 1;
constexpr LuxTtsTokenId commaId = 2;

struct PassCall {
  std::vector<LuxTtsTokenId> prompt;
  std::vector<LuxTtsTokenId> text;
  std::size_t promptSamples;
  std::uint64_t seed;
  float speed;
};

// A pass that speaks 0.1 s of tone per text token between 0.1 s of silence on either side, and
// for the seeds in `spurious` breaks the speech in the middle with 0.2 s of silence.
struct ScriptedPass {
  std::set<std::uint64_t> spurious;
  std::vector<PassCall> calls;

  LuxTtsPass pass() {
    return [this](std::span<const LuxTtsTokenId> prompt, std::span<const LuxTtsTokenId> text,
                  std::span<const float> samples, std::uint64_t seed, float speed) {
      calls.push_back({{prompt.begin(), prompt.end()},
                       {text.begin(), text.end()},
                       samples.size(),
                       seed,
                       speed});
      std::vector<float> audio(4800, 0.0F);
      for (std::size_t token = 0; token < text.size(); ++token) {
        if (spurious.contains(seed) && token == text.size() / 2) {
          audio.insert(audio.end(), 9600, 0.0F);
        }
        for (int n = 0; n < 4800; ++n)
          audio.push_back(0.5F * std::sin(0.1F * static_cast<float>(n)));
      }
      audio.insert(audio.end(), 4800, 0.0F);
      LuxTtsSynthesisResult result;
      result.samples = std::move(audio);
      result.promptFrames =
          static_cast<std::int64_t>(std::min<std::size_t>(samples.size(), 120000) + 128) / 256;
      result.generatedFrames = static_cast<std::int64_t>(result.samples.size() / 512);
      result.featuresLength = result.promptFrames + result.generatedFrames;
      return result;
    };
  }
};

const LuxTtsTokenizer& spanTokenizer() {
  static const LuxTtsTokenizer tokenizer = LuxTtsTokenizer::parse("_\t0\n \t1\n,\t2\n.\t3\na\t4\n");
  return tokenizer;
}

const AppLogger& spanTestLogger() {
  static const AppLogger logger("LuxTtsManager");
  return logger;
}

LuxTtsSpanRequest request(std::size_t textIds, std::size_t promptIds, std::size_t promptSamples,
                          std::int64_t maxRedraws = 0) {
  LuxTtsSpanRequest r;
  r.tokenIds.assign(textIds, wordId);
  r.promptTokenIds.assign(promptIds, wordId);
  r.promptSamples.assign(promptSamples, 0.1F);
  r.seed = 1000;
  r.maxRedraws = maxRedraws;
  return r;
}

TEST(LuxTtsSpanSynthesisTest, OneSpanIsThePassUntrimmed) {
  ScriptedPass scripted;
  const LuxTtsSynthesisResult result = luxTtsSynthesizeSpans(
      request(40, 20, 40960), spanTokenizer(), scripted.pass(), spanTestLogger());
  ASSERT_EQ(scripted.calls.size(), 1U);
  EXPECT_EQ(scripted.calls[0].seed, 1000U);
  EXPECT_EQ(result.samples.size(), 4800U * 42);
  EXPECT_EQ(result.promptFrames, 160);
  EXPECT_EQ(result.redraws, 0);
}

TEST(LuxTtsSpanSynthesisTest, RedrawsSpuriousPausesUntilClean) {
  struct Case {
    std::set<std::uint64_t> spurious;
    std::int64_t maxRedraws;
    std::vector<std::uint64_t> seeds;
    std::int64_t redraws;
    std::int64_t residual;
  };
  const Case cases[] = {
      {{1000, 1001}, 3, {1000, 1001, 1002}, 2, 0},
      {{1000, 1001, 1002, 1003}, 3, {1000, 1001, 1002, 1003}, 3, 1},
      {{1000}, 0, {1000}, 0, 1},
      {{1001}, 3, {1000}, 0, 0},
  };
  for (const Case& c : cases) {
    ScriptedPass scripted;
    scripted.spurious = c.spurious;
    const LuxTtsSynthesisResult result = luxTtsSynthesizeSpans(
        request(40, 20, 40960, c.maxRedraws), spanTokenizer(), scripted.pass(), spanTestLogger());
    std::vector<std::uint64_t> seeds;
    for (const PassCall& call : scripted.calls) seeds.push_back(call.seed);
    EXPECT_EQ(seeds, c.seeds);
    EXPECT_EQ(result.redraws, c.redraws);
    EXPECT_EQ(result.residualPauses, c.residual);
  }
}

TEST(LuxTtsSpanSynthesisTest, APunctuationPauseIsAllowed) {
  ScriptedPass scripted;
  scripted.spurious = {1000};
  LuxTtsSpanRequest r = request(40, 20, 40960, 3);
  r.tokenIds[10] = commaId;
  const LuxTtsSynthesisResult result =
      luxTtsSynthesizeSpans(r, spanTokenizer(), scripted.pass(), spanTestLogger());
  EXPECT_EQ(scripted.calls.size(), 1U);
  EXPECT_EQ(result.residualPauses, 0);
}

// 70 ids at 8 prompt frames per id and speed 0.9 estimate 623 frames, past the largest
// vocoder: two spans of at most 52 ids, the second on the first's audio at normal speed.
TEST(LuxTtsSpanSynthesisTest, LongTextGoesInSpansJoinedWithACrossfade) {
  ScriptedPass scripted;
  scripted.spurious = {1064};
  LuxTtsSpanRequest r = request(70, 20, 40960, 1);
  r.speed = 0.9F;
  const LuxTtsSynthesisResult result =
      luxTtsSynthesizeSpans(r, spanTokenizer(), scripted.pass(), spanTestLogger());
  ASSERT_EQ(scripted.calls.size(), 3U);
  EXPECT_EQ(scripted.calls[0].text.size() + scripted.calls[1].text.size(), 70U);
  EXPECT_EQ(scripted.calls[0].speed, 0.9F);
  EXPECT_EQ(scripted.calls[1].speed, 1.0F);
  EXPECT_EQ(scripted.calls[1].seed, 1064U);
  EXPECT_EQ(scripted.calls[2].seed, 1065U);
  EXPECT_EQ(scripted.calls[1].prompt, scripted.calls[0].text);
  // The continuation prompt is the first span's audio at 24 kHz, fitted to its frames.
  const std::size_t firstSamples = 4800 * (scripted.calls[0].text.size() + 2);
  EXPECT_EQ(scripted.calls[1].promptSamples, firstSamples / 512 * 256);
  EXPECT_EQ(result.redraws, 1);
  EXPECT_EQ(result.residualPauses, 0);
  EXPECT_EQ(result.sampleRate, 48000);
  const std::int64_t firstFrames = static_cast<std::int64_t>(firstSamples / 512);
  const std::int64_t secondFrames =
      static_cast<std::int64_t>(4800 * (scripted.calls[1].text.size() + 2) / 512);
  EXPECT_EQ(result.promptFrames, 160);
  EXPECT_EQ(result.generatedFrames, firstFrames + secondFrames);
  EXPECT_EQ(result.featuresLength, 160 + firstFrames + secondFrames);
  // First span: its leading silence kept, cut 1440 samples after its speech (it ends inside a
  // word); second: from 1440 samples before its speech to its end; 1440 samples overlap.
  const std::size_t first = firstSamples - 4800 + 1440;
  const std::size_t second = 4800 * (scripted.calls[1].text.size() + 2) - (4800 - 1440);
  EXPECT_EQ(result.samples.size(), first + second - 1440);
  EXPECT_EQ(result.samples.front(), 0.0F);
}

TEST(LuxTtsSpanSynthesisTest, RefusesImplausiblePromptsOnTheSpanPath) {
  struct Case {
    std::size_t textIds, promptIds, samples;
    float speed;
    const char* message;
  };
  const Case cases[] = {
      {103, 30, 120000, 1.0F,
       "LuxTTS input exceeds the fixed CoreML shape bucket: prompt yields 15.6 mel frames per "
       "token (plausible ≤ 12) at speed 1.0, leaving spans of 29 tokens (minimum 8); trim "
       "prompt silence or check that the transcript matches the clip"},
      // A speed so close to zero that the frame estimate leaves the integers.
      {20, 20, 40960, 1e-30F,
       "LuxTTS input exceeds the fixed CoreML shape bucket: prompt yields 8.0 mel frames per "
       "token (plausible ≤ 12) at speed 1e-30, leaving spans of 1 tokens (minimum 8); trim "
       "prompt silence or check that the transcript matches the clip"},
  };
  for (const Case& c : cases) {
    ScriptedPass scripted;
    LuxTtsSpanRequest r = request(c.textIds, c.promptIds, c.samples);
    r.speed = c.speed;
    try {
      luxTtsSynthesizeSpans(r, spanTokenizer(), scripted.pass(), spanTestLogger());
      ADD_FAILURE() << c.message;
    } catch (const LuxTtsError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_TRUE(scripted.calls.empty());
  }
}

TEST(LuxTtsSpanSynthesisTest, ShortTextsWithoutUsablePromptGoToOnePass) {
  for (const LuxTtsSpanRequest& r :
       {request(10, 0, 40960), request(10, 20, 100), request(0, 20, 40960)}) {
    ScriptedPass scripted;
    luxTtsSynthesizeSpans(r, spanTokenizer(), scripted.pass(), spanTestLogger());
    EXPECT_EQ(scripted.calls.size(), 1U);
  }
  LuxTtsSpanRequest zeroSpeed = request(10, 20, 40960);
  zeroSpeed.speed = 0.0F;
  ScriptedPass scripted;
  luxTtsSynthesizeSpans(zeroSpeed, spanTokenizer(), scripted.pass(), spanTestLogger());
  EXPECT_EQ(scripted.calls.size(), 1U);
}

TEST(LuxTtsSpanSynthesisTest, ACancelledTaskStopsBeforeThePass) {
  ScriptedPass scripted;
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(luxTtsSynthesizeSpans(request(10, 20, 40960), spanTokenizer(), scripted.pass(),
                                     spanTestLogger(), stop.get_token()),
               platform::CancellationError);
  EXPECT_TRUE(scripted.calls.empty());
}

}  // namespace luxtts_span_synthesis_test
}  // namespace corvane
