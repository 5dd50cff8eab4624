#include "whisper/decoding/transcription_result_coding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/json/json.h"

namespace transcription_result_coding_test {
namespace {

using larkspur::TranscriptionResult;
using larkspur::TranscriptionResultStruct;
using larkspur::TranscriptionSegment;
using larkspur::TranscriptionTimings;
using larkspur::WordTiming;
using platform::json::JsonDocument;
using platform::json::JsonError;

TranscriptionTimings distinctTimings() {
  TranscriptionTimings timings;
  timings.pipelineStart = 1.8e9;
  timings.inputAudioSeconds = 31.0;
  timings.encoding = 0.125;
  timings.decodingWordTimestamps = 0.0625;
  timings.totalDecodingFallbacks = 2;
  timings.fullPipeline = 3.5;
  return timings;
}

TranscriptionResultStruct sampleResult() {
  TranscriptionSegment spoken{0,
                              0,
                              0.0f,
                              2.5f,
                              " Hello world.",
                              {50364, 2425, 1002, 50489},
                              {{{50364, -0.01f}}, {{2425, -0.2f}}, {{1002, -0.3f}}, {{50489, -1}}},
                              0.2f,
                              -0.4f,
                              1.3f,
                              0.05f,
                              std::vector<WordTiming>{{" Hello", {2425}, 0.0f, 1.1f, 0.9f},
                                                      {" world.", {1002}, 1.1f, 2.5f, 0.75f}}};
  TranscriptionSegment plain{1,    3000,  30.0f, 31.0f, " Ünïcode",  {50364, 7}, {{{7, -0.5f}}},
                             0.0f, -0.5f, 0.9f,  0.1f,  std::nullopt};
  return {" Hello world. Ünïcode", {spoken, plain}, "de", distinctTimings(), std::nullopt};
}

TEST(TranscriptionResultCoding, BothFormsRoundTripEveryField) {
  TranscriptionResultStruct result = sampleResult();
  for (const std::optional<float> seekTime : {std::optional<float>(), std::optional(12.5f)}) {
    result.seekTime = seekTime;
    EXPECT_EQ(larkspur::decodeTranscriptionResultStruct(
                  larkspur::encodeTranscriptionResultStruct(result)),
              result);
    const TranscriptionResult shared(result.text, result.segments, result.language, result.timings,
                                     result.seekTime);
    EXPECT_EQ(
        larkspur::decodeTranscriptionResult(larkspur::encodeTranscriptionResult(shared))->plain(),
        result);
  }
}

TEST(TranscriptionResultCoding, KeysAreTheFieldNames) {
  const TranscriptionResultStruct result = sampleResult();
  const JsonDocument stored =
      JsonDocument::parse(larkspur::encodeTranscriptionResultStruct(result));
  const auto root = stored.root();
  EXPECT_EQ(root["timings"].size(), 34u);
  EXPECT_EQ(root["timings"]["decodingWordTimestamps"].asDouble(), 0.0625);
  EXPECT_EQ(root["timings"]["firstTokenTime"].asDouble(), std::numeric_limits<double>::max());
  const auto segment = root["segments"][0];
  EXPECT_EQ(segment.size(), 12u);
  EXPECT_EQ(segment["tokenLogProbs"][1]["2425"].asDouble(), -0.2f);
  EXPECT_EQ(segment["words"][1]["word"].asString(), " world.");
  EXPECT_TRUE(root["segments"][1]["words"].isAbsent());
  EXPECT_EQ(root["language"].asString(), "de");
}

TEST(TranscriptionResultCoding, SeekTimeIsNullInTheResultAndLeftOutOfThePlainForm) {
  const TranscriptionResultStruct result = sampleResult();
  const TranscriptionResult shared(result.text, result.segments, result.language, result.timings);
  const std::string sharedJson = larkspur::encodeTranscriptionResult(shared);
  const std::string plainJson = larkspur::encodeTranscriptionResultStruct(result);
  EXPECT_TRUE(JsonDocument::parse(sharedJson).root()["seekTime"].isNull());
  EXPECT_TRUE(JsonDocument::parse(plainJson).root()["seekTime"].isAbsent());
  // The result needs the key; the plain form reads it as absent.
  EXPECT_THROW(larkspur::decodeTranscriptionResult(plainJson), JsonError);
  EXPECT_EQ(larkspur::decodeTranscriptionResultStruct(plainJson).seekTime, std::nullopt);
}

TEST(TranscriptionResultCoding, RefusesDocumentsItCannotRead) {
  const std::string good = larkspur::encodeTranscriptionResultStruct(sampleResult());
  const auto without = [&](const std::string& key) {
    std::string text = good;
    const std::size_t at = text.find("\"" + key + "\":");
    text.replace(at, key.size() + 2, "\"x" + key + "\"");
    return text;
  };
  struct Case {
    const char* name;
    std::string json;
  };
  const Case cases[] = {
      {"not JSON", "{\"text\": "},
      {"an array", "[]"},
      {"no language", without("language")},
      {"no timing", without("fullPipeline")},
      {"no segment text", without("noSpeechProb")},
      {"no word probability", without("probability")},
      {"text of another type", std::string(good).replace(good.find("\"de\""), 4, "7")},
      {"a log-probability keyed by no number",
       std::string(good).replace(good.find("\"2425\":"), 7, "\"24x5\":")},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(larkspur::decodeTranscriptionResultStruct(c.json), JsonError) << c.name;
  }
}

TEST(TranscriptionResultCoding, NumbersJsonCannotHoldComeBackAsNotANumber) {
  TranscriptionResultStruct result = sampleResult();
  result.segments[1].avgLogprob = -std::numeric_limits<float>::infinity();
  const auto read =
      larkspur::decodeTranscriptionResultStruct(larkspur::encodeTranscriptionResultStruct(result));
  EXPECT_TRUE(std::isnan(read.segments[1].avgLogprob));
  EXPECT_EQ(read.segments[1].noSpeechProb, 0.1f);
}

}  // namespace
}  // namespace transcription_result_coding_test
