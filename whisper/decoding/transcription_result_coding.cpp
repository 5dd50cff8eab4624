#include "whisper/decoding/transcription_result_coding.h"

#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "platform/json/json_arrays.h"
#include "platform/text/number_text.h"

namespace larkspur {
// Inside a namespace of their own: the target compiles in unity batches.
namespace stored_result {

using platform::json::JsonBuilder;
using platform::json::JsonDocument;
using platform::json::JsonError;
using platform::json::JsonErrorKind;
using platform::json::JsonValue;

// The 34 timings in field order, with their keys.
struct TimingField {
  const char* key;
  double TranscriptionTimings::*field;
};
constexpr TimingField timingFields[] = {
    {"pipelineStart", &TranscriptionTimings::pipelineStart},
    {"firstTokenTime", &TranscriptionTimings::firstTokenTime},
    {"inputAudioSeconds", &TranscriptionTimings::inputAudioSeconds},
    {"modelLoading", &TranscriptionTimings::modelLoading},
    {"prewarmLoadTime", &TranscriptionTimings::prewarmLoadTime},
    {"encoderLoadTime", &TranscriptionTimings::encoderLoadTime},
    {"decoderLoadTime", &TranscriptionTimings::decoderLoadTime},
    {"encoderSpecializationTime", &TranscriptionTimings::encoderSpecializationTime},
    {"decoderSpecializationTime", &TranscriptionTimings::decoderSpecializationTime},
    {"tokenizerLoadTime", &TranscriptionTimings::tokenizerLoadTime},
    {"audioLoading", &TranscriptionTimings::audioLoading},
    {"audioProcessing", &TranscriptionTimings::audioProcessing},
    {"logmels", &TranscriptionTimings::logmels},
    {"encoding", &TranscriptionTimings::encoding},
    {"prefill", &TranscriptionTimings::prefill},
    {"decodingInit", &TranscriptionTimings::decodingInit},
    {"decodingLoop", &TranscriptionTimings::decodingLoop},
    {"decodingPredictions", &TranscriptionTimings::decodingPredictions},
    {"decodingFiltering", &TranscriptionTimings::decodingFiltering},
    {"decodingSampling", &TranscriptionTimings::decodingSampling},
    {"decodingFallback", &TranscriptionTimings::decodingFallback},
    {"decodingWindowing", &TranscriptionTimings::decodingWindowing},
    {"decodingKvCaching", &TranscriptionTimings::decodingKvCaching},
    {"decodingWordTimestamps", &TranscriptionTimings::decodingWordTimestamps},
    {"decodingNonPrediction", &TranscriptionTimings::decodingNonPrediction},
    {"totalAudioProcessingRuns", &TranscriptionTimings::totalAudioProcessingRuns},
    {"totalLogmelRuns", &TranscriptionTimings::totalLogmelRuns},
    {"totalEncodingRuns", &TranscriptionTimings::totalEncodingRuns},
    {"totalDecodingLoops", &TranscriptionTimings::totalDecodingLoops},
    {"totalKVUpdateRuns", &TranscriptionTimings::totalKVUpdateRuns},
    {"totalTimestampAlignmentRuns", &TranscriptionTimings::totalTimestampAlignmentRuns},
    {"totalDecodingFallbacks", &TranscriptionTimings::totalDecodingFallbacks},
    {"totalDecodingWindows", &TranscriptionTimings::totalDecodingWindows},
    {"fullPipeline", &TranscriptionTimings::fullPipeline},
};

[[noreturn]] void invalid(std::string_view key) {
  throw JsonError(JsonErrorKind::invalidJson,
                  "Stored transcription result: missing or invalid \"" + std::string(key) + "\"");
}

JsonBuilder idArray(const std::vector<std::int64_t>& ids) {
  JsonBuilder array = JsonBuilder::array();
  for (const std::int64_t id : ids) array.append(JsonBuilder::integer(id));
  return array;
}

JsonBuilder encodeTimings(const TranscriptionTimings& timings) {
  JsonBuilder object = JsonBuilder::object();
  for (const TimingField& f : timingFields)
    object.set(f.key, JsonBuilder::number(timings.*f.field));
  return object;
}

JsonBuilder encodeWord(const WordTiming& word) {
  JsonBuilder object = JsonBuilder::object();
  object.set("word", JsonBuilder::string(word.word));
  object.set("tokens", idArray(word.tokens));
  object.set("start", JsonBuilder::number(word.start));
  object.set("end", JsonBuilder::number(word.end));
  object.set("probability", JsonBuilder::number(word.probability));
  return object;
}

JsonBuilder encodeSegment(const TranscriptionSegment& segment) {
  JsonBuilder object = JsonBuilder::object();
  object.set("id", JsonBuilder::integer(segment.id));
  object.set("seek", JsonBuilder::integer(segment.seek));
  object.set("start", JsonBuilder::number(segment.start));
  object.set("end", JsonBuilder::number(segment.end));
  object.set("text", JsonBuilder::string(segment.text));
  object.set("tokens", idArray(segment.tokens));
  JsonBuilder logProbs = JsonBuilder::array();
  for (const auto& step : segment.tokenLogProbs) {
    JsonBuilder byId = JsonBuilder::object();
    for (const auto& [id, logProb] : step)
      byId.set(platform::text::integerText(id), JsonBuilder::number(logProb));
    logProbs.append(std::move(byId));
  }
  object.set("tokenLogProbs", std::move(logProbs));
  object.set("temperature", JsonBuilder::number(segment.temperature));
  object.set("avgLogprob", JsonBuilder::number(segment.avgLogprob));
  object.set("compressionRatio", JsonBuilder::number(segment.compressionRatio));
  object.set("noSpeechProb", JsonBuilder::number(segment.noSpeechProb));
  if (segment.words) {
    JsonBuilder words = JsonBuilder::array();
    for (const WordTiming& word : *segment.words) words.append(encodeWord(word));
    object.set("words", std::move(words));
  }
  return object;
}

JsonBuilder encodeResult(const TranscriptionResultStruct& result, bool seekTimeAlways) {
  JsonBuilder object = JsonBuilder::object();
  object.set("text", JsonBuilder::string(result.text));
  JsonBuilder segments = JsonBuilder::array();
  for (const TranscriptionSegment& segment : result.segments) {
    segments.append(encodeSegment(segment));
  }
  object.set("segments", std::move(segments));
  object.set("language", JsonBuilder::string(result.language));
  object.set("timings", encodeTimings(result.timings));
  if (result.seekTime) {
    object.set("seekTime", JsonBuilder::number(*result.seekTime));
  } else if (seekTimeAlways) {
    object.set("seekTime", JsonBuilder::null());
  }
  return object;
}

JsonValue required(const JsonValue& object, std::string_view key) {
  if (!object.isObject()) invalid(key);
  const JsonValue value = object[key];
  if (value.isAbsent()) invalid(key);
  return value;
}

std::string readString(const JsonValue& object, std::string_view key) {
  const std::optional<std::string> text = required(object, key).asString();
  if (!text) invalid(key);
  return *text;
}

std::int64_t readInteger(const JsonValue& value, std::string_view key) {
  const std::optional<std::int64_t> number = value.asInt();
  if (!number) invalid(key);
  return *number;
}

float readFloatValue(const JsonValue& value, std::string_view key) {
  if (value.isNull()) return std::numeric_limits<float>::quiet_NaN();
  const std::optional<double> number = value.asDouble();
  if (!number) invalid(key);
  return static_cast<float>(*number);
}

float readFloat(const JsonValue& object, std::string_view key) {
  return readFloatValue(required(object, key), key);
}

std::vector<std::int64_t> readIds(const JsonValue& object, std::string_view key) {
  auto ids = platform::json::integerElements(required(object, key));
  if (!ids) invalid(key);
  return std::move(*ids);
}

std::vector<JsonValue> readArray(const JsonValue& object, std::string_view key) {
  const JsonValue array = required(object, key);
  if (!array.isArray()) invalid(key);
  return array.elements();
}

TranscriptionTimings decodeTimings(const JsonValue& object) {
  TranscriptionTimings timings;
  for (const TimingField& f : timingFields) {
    const std::optional<double> number = required(object, f.key).asDouble();
    if (!number) invalid(f.key);
    timings.*f.field = *number;
  }
  return timings;
}

WordTiming decodeWord(const JsonValue& object) {
  return WordTiming{readString(object, "word"), readIds(object, "tokens"),
                    readFloat(object, "start"), readFloat(object, "end"),
                    readFloat(object, "probability")};
}

TranscriptionSegment decodeSegment(const JsonValue& object) {
  TranscriptionSegment segment;
  segment.id = readInteger(required(object, "id"), "id");
  segment.seek = readInteger(required(object, "seek"), "seek");
  segment.start = readFloat(object, "start");
  segment.end = readFloat(object, "end");
  segment.text = readString(object, "text");
  segment.tokens = readIds(object, "tokens");
  for (const JsonValue& step : readArray(object, "tokenLogProbs")) {
    if (!step.isObject()) invalid("tokenLogProbs");
    std::map<std::int64_t, float>& byId = segment.tokenLogProbs.emplace_back();
    for (const auto& [key, logProb] : step.members()) {
      std::int64_t id = 0;
      const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
      if (error != std::errc() || end != key.data() + key.size()) invalid("tokenLogProbs");
      byId[id] = readFloatValue(logProb, "tokenLogProbs");
    }
  }
  segment.temperature = readFloat(object, "temperature");
  segment.avgLogprob = readFloat(object, "avgLogprob");
  segment.compressionRatio = readFloat(object, "compressionRatio");
  segment.noSpeechProb = readFloat(object, "noSpeechProb");
  if (const JsonValue words = object["words"]; !words.isAbsent() && !words.isNull()) {
    segment.words.emplace();
    for (const JsonValue& word : readArray(object, "words")) {
      segment.words->push_back(decodeWord(word));
    }
  }
  return segment;
}

// `seekTimeRequired`: the result's form, whose "seekTime" key must be there (null when absent).
TranscriptionResultStruct decodeResult(std::string_view json, bool seekTimeRequired) {
  const JsonDocument document = JsonDocument::parse(json);
  const JsonValue root = document.root();
  TranscriptionResultStruct result;
  result.text = readString(root, "text");
  for (const JsonValue& segment : readArray(root, "segments")) {
    result.segments.push_back(decodeSegment(segment));
  }
  result.language = readString(root, "language");
  result.timings = decodeTimings(required(root, "timings"));
  const JsonValue seekTime = seekTimeRequired ? required(root, "seekTime") : root["seekTime"];
  if (!seekTime.isAbsent() && !seekTime.isNull())
    result.seekTime = readFloatValue(seekTime, "seekTime");
  return result;
}

}  // namespace stored_result

std::string encodeTranscriptionResult(const TranscriptionResult& result) {
  return stored_result::encodeResult(result.plain(), true).serialize();
}

std::string encodeTranscriptionResultStruct(const TranscriptionResultStruct& result) {
  return stored_result::encodeResult(result, false).serialize();
}

std::unique_ptr<TranscriptionResult> decodeTranscriptionResult(std::string_view json) {
  TranscriptionResultStruct plain = stored_result::decodeResult(json, true);
  return std::make_unique<TranscriptionResult>(std::move(plain.text), std::move(plain.segments),
                                               std::move(plain.language), plain.timings,
                                               plain.seekTime);
}

TranscriptionResultStruct decodeTranscriptionResultStruct(std::string_view json) {
  return stored_result::decodeResult(json, false);
}

}  // namespace larkspur
