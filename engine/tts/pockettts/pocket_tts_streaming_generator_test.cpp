#include "engine/tts/pockettts/pocket_tts_streaming_generator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/tts/frontend/sentence_piece_tokenizer.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_model_inputs.h"
#include "engine/tts/pockettts/testing/pocket_tts_scripted_models.h"
#include "platform/log/capture_sink.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane::PocketTtsSynthesizer {
namespace pocket_tts_streaming_generator_test {

std::shared_ptr<const SentencePieceTokenizer> generatorTokenizer() {
  static const auto tokenizer = [] {
    std::ifstream file(CORVANE_POCKETTTS_TOKENIZER_MODEL, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return std::make_shared<const SentencePieceTokenizer>(bytes.str());
  }();
  return tokenizer;
}

struct Generation {
  testing::PocketTtsScriptedModels scripted{2};

  // A generator over the scripted models for the chunks, with a voice that conditions nothing
  // unless a snapshot offset is given.
  std::unique_ptr<StreamingGenerator> generator(std::vector<TextChunk> chunks,
                                                std::optional<std::int64_t> voiceOffset = {}) {
    auto made = std::make_unique<StreamingGenerator>();
    made->constants.tokenizer = generatorTokenizer();
    made->constants.bosEmbedding.assign(32, 0.0F);
    made->constants.textEmbedTable.assign(2000 * 1024, 0.5F);
    if (voiceOffset) {
      made->voiceData.cacheSnapshot =
          PocketTtsVoiceCacheSnapshot{{{{}, *voiceOffset}, {{}, *voiceOffset}}, 0};
    }
    made->chunks = std::move(chunks);
    made->condModel = scripted.condStep();
    made->condPrefillModel = scripted.condPrefill();
    made->useCondPrefill = true;
    made->stepModel = scripted.flowLMStep();
    made->flowModel = scripted.flowDecoder();
    made->mimiModel = scripted.mimiDecoder();
    made->condLayerKeys = scripted.conditionerKeys();
    made->condPrefillLayerKeys = scripted.conditionerKeys();
    made->flowlmLayerKeys = scripted.flowLMKeys();
    made->mimiKeys = scripted.mimiKeys();
    made->mimiState.tensors["conv0_prev"] =
        platform::ml::MLMultiArray::create({1, 4}, platform::ml::MLMultiArrayDataType::float32);
    made->bosEmb = makeBosEmbeddingArray(made->constants.bosEmbedding);
    made->rng = SeededRNG(5);
    return made;
  }
};

// Conditioning end of a chunk spoken with an empty voice: its prepared text's token count.
std::int64_t textPositions(const TextChunk& chunk) {
  const auto prepared = prepareText(chunk.text, chunk.isMidSentence, PocketTtsLanguage::english);
  return static_cast<std::int64_t>(modelTokens(prepared.text, *generatorTokenizer()).size());
}

struct Drained {
  std::vector<AudioFrame> frames;
  std::string error;
};

Drained drain(PocketTtsFrameStream stream) {
  Drained drained;
  try {
    while (auto frame = stream.next()) drained.frames.push_back(std::move(*frame));
  } catch (const std::exception& error) {
    drained.error = error.what();
  }
  return drained;
}

TEST(StreamingGeneratorTest, NoChunksFinishAtOnce) {
  Generation generation;
  const auto drained = drain(makeFrameStream(generation.generator({})));
  EXPECT_TRUE(drained.frames.empty());
  EXPECT_EQ(drained.error, "");
}

TEST(StreamingGeneratorTest, EndOfSpeechLeavesATailThenTheNextChunkStarts) {
  Generation generation;
  const TextChunk chunk{"one two three four five", false};  // long: one frame after EOS
  generation.scripted.eosAtPosition = static_cast<int>(textPositions(chunk)) + 10;
  const auto drained = drain(makeFrameStream(generation.generator({chunk, chunk})));
  EXPECT_EQ(drained.error, "");
  ASSERT_EQ(drained.frames.size(), 26U);
  EXPECT_EQ(drained.frames[12].frameIndex, 12);
  EXPECT_EQ(drained.frames[12].chunkIndex, 0);
  EXPECT_EQ(drained.frames[13].frameIndex, 0);
  EXPECT_EQ(drained.frames[13].chunkIndex, 1);
  for (const auto& frame : drained.frames) {
    EXPECT_EQ(frame.chunkCount, 2);
    EXPECT_FALSE(frame.utteranceIndex.has_value());
    EXPECT_EQ(frame.samples.size(), 1920U);
  }
  // Step 13 ran the language model only: 14 steps per chunk.
  EXPECT_EQ(generation.scripted.flowLMPredictions, 28);
  // The Mimi state carries on across chunks: its counter reached 13 by the next chunk.
  const float first = drained.frames[0].samples[0];
  EXPECT_NE(first, drained.frames[13].samples[0]);
}

TEST(StreamingGeneratorTest, FrameLimitEndsAChunkWithAWarningThatKeepsTheTextPrivate) {
  Generation generation;
  platform::log::ScopedCaptureSink sink;
  const auto drained = drain(makeFrameStream(generation.generator({{"secret words", false}})));
  EXPECT_EQ(drained.error, "");
  EXPECT_EQ(drained.frames.size(), 50U);  // (2 words + 2) × 12.5
  bool warned = false;
  for (const auto& record : sink.records()) {
    EXPECT_EQ(record.message.find("ecret"), std::string::npos) << record.message;
    warned = warned || (record.level == platform::log::Level::error &&
                        record.message.find("limit of 50 frames") != std::string::npos);
  }
  EXPECT_TRUE(warned);
}

TEST(StreamingGeneratorTest, CacheExhaustionFailsAfterTheFramesThatFit) {
  struct Case {
    std::int64_t voiceOffset;
    std::int64_t frames;
  };
  const TextChunk chunk{"one two three four five six seven", false};
  const std::int64_t tokens = textPositions(chunk);
  const Case cases[] = {{480 - tokens, 32}, {512 - tokens, 0}};
  for (const auto& item : cases) {
    Generation generation;
    const auto drained = drain(makeFrameStream(generation.generator({chunk}, item.voiceOffset)));
    EXPECT_EQ(static_cast<std::int64_t>(drained.frames.size()), item.frames);
    EXPECT_EQ(drained.error,
              "Processing failed: PocketTTS generation exhausted the KV cache before completing "
              "the text: conditioning ended at position " +
                  std::to_string(item.voiceOffset + tokens) + ", capacity 512");
  }
}

TEST(StreamingGeneratorTest, StoppedRunProducesNothingAndDroppedStreamsStop) {
  Generation generation;
  auto generator = generation.generator({{"one two three", false}});
  std::stop_source stop;
  stop.request_stop();
  PocketTtsFrameSink sink;
  generator->run(stop.get_token(), sink);
  EXPECT_EQ(generation.scripted.flowLMPredictions, 0);

  // A reader that stops early ends the stream without an error, and dropping a stream whose
  // producer is still at work stops and joins it.
  std::string many;
  for (int word = 0; word < 30; ++word) many += "word ";
  auto stream = makeFrameStream(generation.generator({{many, false}}));
  ASSERT_TRUE(stream.next().has_value());
  stream.cancel();
  EXPECT_NO_THROW(while (stream.next()){});
  auto dropped = makeFrameStream(generation.generator({{many, false}}));
  ASSERT_TRUE(dropped.next().has_value());
}

}  // namespace pocket_tts_streaming_generator_test
}  // namespace corvane::PocketTtsSynthesizer
