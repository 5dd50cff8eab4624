#include "engine/asr/streaming/unified_vocabulary_segments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace unified_vocabulary_segments_test {

using Rescored = UnifiedVocabularySegments::Rescored;

constexpr int rate = 16000;
constexpr int window = 107520;

TokenTiming tokenAt(const std::string& text, double start) {
  return TokenTiming{text, 0, start, start + 0.08, 0.9f};
}

struct RescoreCall {
  std::string text;
  std::vector<double> starts;
  std::size_t audio;
};

class UnifiedVocabularySegmentsTest : public ::testing::Test {
 protected:
  // Pending tokens " cooper", " nett", "ies", " daily" from 1.0 s on, 0.5 s apart.
  void decodeFourTokens() {
    segments_.appendTiming(tokenAt(" cooper", 1.0));
    segments_.appendTiming(tokenAt(" nett", 1.5));
    segments_.appendTiming(tokenAt("ies", 2.0));
    segments_.appendTiming(tokenAt(" daily", 2.5));
  }
  void bufferSeconds(double seconds) {
    segments_.appendAudio(std::vector<float>(static_cast<std::size_t>(seconds * rate), 0.1f));
  }
  UnifiedVocabularySegments::Rescore answering(std::optional<Rescored> answer) {
    return [this, answer](std::string_view text, std::span<const TokenTiming> timings,
                          std::span<const float> audio) {
      RescoreCall call{std::string(text), {}, audio.size()};
      for (const TokenTiming& timing : timings) call.starts.push_back(timing.startTime);
      calls_.push_back(call);
      return answer;
    };
  }

  UnifiedVocabularySegments segments_{rate, window};
  std::vector<RescoreCall> calls_;
};

TEST_F(UnifiedVocabularySegmentsTest, CommitsUpToTheLastWordOnceFifteenSecondsAreBuffered) {
  segments_.start(0, "");
  decodeFourTokens();
  bufferSeconds(14.9);
  EXPECT_FALSE(segments_.apply(false, answering(Rescored{"Kubernetes", true})));
  EXPECT_TRUE(calls_.empty());
  bufferSeconds(0.1);
  EXPECT_TRUE(segments_.apply(false, answering(Rescored{"Kubernetes", true})));
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].text, " cooper netties");
  EXPECT_EQ(calls_[0].starts, (std::vector<double>{1.0, 1.5, 2.0}));
  EXPECT_EQ(calls_[0].audio, 15u * rate);
  EXPECT_EQ(segments_.rescoredTranscript(), " Kubernetes");
  EXPECT_EQ(segments_.transcriptText(), "Kubernetes daily");
  // The audio now starts one second before the pending word.
  EXPECT_EQ(segments_.vocabAudioGlobalStart(), static_cast<std::int64_t>(1.5 * rate));
}

TEST_F(UnifiedVocabularySegmentsTest, AnUnchangedResultCommitsTheSegmentAsDecoded) {
  segments_.start(0, "");
  decodeFourTokens();
  bufferSeconds(4);
  // The rescorer hands back its input when nothing changed, leading space included.
  EXPECT_FALSE(segments_.apply(true, answering(Rescored{" cooper netties daily", false})));
  EXPECT_EQ(segments_.rescoredTranscript(), " cooper netties daily");
  EXPECT_FALSE(segments_.apply(true, answering(std::nullopt)));
  EXPECT_EQ(segments_.vocabAudioSize(), 0u);
}

TEST_F(UnifiedVocabularySegmentsTest, TokensOlderThanTheBufferAreCommittedWithoutRescoring) {
  // Configured at 1.2 s: " cooper" at 1.0 s has no audio left.
  segments_.start(static_cast<std::int64_t>(1.2 * rate), "I use");
  decodeFourTokens();
  bufferSeconds(3);
  EXPECT_FALSE(segments_.apply(true, answering(Rescored{"Kubernetes daily", true})));
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(segments_.transcriptText(), "I use cooper netties daily");
}

TEST_F(UnifiedVocabularySegmentsTest, RebasesTheSegmentOnTheBufferAndKeepsEarlyAudio) {
  segments_.start(static_cast<std::int64_t>(0.2 * rate), "");
  segments_.appendTiming(tokenAt(" a", 0.3));
  segments_.appendTiming(tokenAt(" b", 0.4));
  bufferSeconds(15);
  segments_.apply(false, answering(std::nullopt));
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_NEAR(calls_[0].starts.at(0), 0.1, 1e-9);
  // The pending word starts at 0.4 s: a second before it lies before the stream.
  EXPECT_EQ(segments_.vocabAudioGlobalStart(), static_cast<std::int64_t>(0.2 * rate));
}

TEST_F(UnifiedVocabularySegmentsTest, AOneWordPendingSegmentWaitsAndIdleAudioIsCapped) {
  segments_.start(0, "");
  segments_.appendTiming(tokenAt(" cooper", 1.0));
  segments_.appendTiming(tokenAt("net", 1.1));
  bufferSeconds(16);
  EXPECT_FALSE(segments_.apply(false, answering(Rescored{"x", true})));
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(segments_.apply(true, answering(std::nullopt)));
  bufferSeconds(10);
  segments_.apply(false, answering(std::nullopt));
  EXPECT_EQ(segments_.vocabAudioSize(), static_cast<std::size_t>(window));
  segments_.reset();
  EXPECT_EQ(segments_.transcriptText(), "");
  EXPECT_EQ(segments_.vocabAudioGlobalStart(), 0);
}

}  // namespace unified_vocabulary_segments_test
}  // namespace corvane
