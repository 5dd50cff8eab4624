#include "whisper/shell/audio_chunking.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace audio_chunking_test {
namespace {

using larkspur::AudioChunk;
using larkspur::ChunkOutcome;
using larkspur::TranscriptionResult;
using larkspur::TranscriptionSegment;

// A chunker of fixed cuts: whatever cuts the chunks, their results go back in place alike.
class FixedCuts final : public larkspur::AudioChunking {
 public:
  explicit FixedCuts(std::vector<std::int64_t> starts) : starts_(std::move(starts)) {}
  std::vector<AudioChunk> chunkAll(std::span<const float> audioArray, std::int64_t,
                                   const std::optional<larkspur::DecodingOptions>&) override {
    std::vector<AudioChunk> chunks;
    for (std::size_t i = 0; i < starts_.size(); ++i) {
      const auto end =
          i + 1 < starts_.size() ? starts_[i + 1] : static_cast<std::int64_t>(audioArray.size());
      chunks.push_back({starts_[i], {audioArray.begin() + starts_[i], audioArray.begin() + end}});
    }
    return chunks;
  }

 private:
  std::vector<std::int64_t> starts_;
};

std::shared_ptr<TranscriptionResult> resultWithOneSegment(std::string text) {
  TranscriptionSegment segment;
  segment.seek = 0;
  segment.start = 0.5f;
  segment.end = 1.0f;
  return std::make_shared<TranscriptionResult>(std::move(text), std::vector{segment}, "en",
                                               larkspur::TranscriptionTimings{});
}

TEST(UpdateSeekOffsetsForResults, ResultsMoveByTheirChunksOwnSampleIndexAndFailuresAreLeftOut) {
  FixedCuts chunker({0, 251, 32000});
  const auto chunks = chunker.chunkAll(std::vector<float>(48000), 16000, std::nullopt);
  const auto first = resultWithOneSegment("a");
  const auto last = resultWithOneSegment("c");
  const std::vector<ChunkOutcome> outcomes{{{}, std::make_exception_ptr(std::runtime_error("no"))},
                                           {{first}, nullptr},
                                           {{last}, nullptr}};
  const auto updated = chunker.updateSeekOffsetsForResults(outcomes, chunks);
  ASSERT_EQ(updated.size(), 2u);
  EXPECT_EQ(updated[0], first);
  EXPECT_EQ(updated[0]->segments()[0].seek, 251);
  EXPECT_FLOAT_EQ(updated[0]->segments()[0].start, 0.5f + 251.0f / 16000);
  EXPECT_FALSE(updated[0]->segments()[0].words.has_value());
  EXPECT_EQ(updated[1]->segments()[0].seek, 32000);
  EXPECT_FLOAT_EQ(updated[1]->segments()[0].end, 3.0f);
  EXPECT_EQ(updated[1]->seekTime(), 2.0f);
  EXPECT_EQ(updated[1]->text(), "c");
}

}  // namespace
}  // namespace audio_chunking_test
