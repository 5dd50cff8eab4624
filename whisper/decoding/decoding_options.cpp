#include "whisper/decoding/decoding_options.h"

#include <cmath>

#include "platform/json/json.h"
#include "platform/json/json_arrays.h"

namespace larkspur {

namespace {

using platform::json::JsonBuilder;
using platform::json::JsonValue;

JsonBuilder integerList(const std::vector<std::int64_t>& values) {
  JsonBuilder list = JsonBuilder::array();
  for (const std::int64_t value : values) list.append(JsonBuilder::integer(value));
  return list;
}

[[noreturn]] void throwOptionsKey(std::string_view key, std::string_view why) {
  throw DecodingOptionsCodingError("Decoding options: \"" + std::string(key) + "\" " +
                                   std::string(why) + ".");
}

JsonValue requiredOptionsKey(const JsonValue& root, std::string_view key) {
  const JsonValue value = root[key];
  if (value.isAbsent() || value.isNull()) throwOptionsKey(key, "is missing");
  return value;
}

bool readOptionsBool(const JsonValue& value, std::string_view key) {
  if (const auto flag = value.asBool()) return *flag;
  throwOptionsKey(key, "is not true or false");
}

float readOptionsFloat(const JsonValue& value, std::string_view key) {
  if (const auto number = value.asDouble()) return static_cast<float>(*number);
  throwOptionsKey(key, "is not a number");
}

std::int64_t readOptionsInt(const JsonValue& value, std::string_view key) {
  if (const auto number = value.asInt()) return *number;
  throwOptionsKey(key, "is not an integer");
}

std::vector<std::int64_t> readOptionsIntList(const JsonValue& value, std::string_view key) {
  if (!value.isArray()) throwOptionsKey(key, "is not a list");
  auto list = platform::json::integerElements(value);
  if (!list) throwOptionsKey(key, "is not an integer");
  return std::move(*list);
}

template <typename T, typename Read>
std::optional<T> readOptional(const JsonValue& root, std::string_view key, Read read) {
  const JsonValue value = root[key];
  if (value.isAbsent() || value.isNull()) return std::nullopt;
  return read(value, key);
}

}  // namespace

std::string_view description(DecodingTask task) {
  return task == DecodingTask::transcribe ? "transcribe" : "translate";
}

std::string_view rawValue(ChunkingStrategy strategy) {
  return strategy == ChunkingStrategy::none ? "none" : "vad";
}

std::optional<ChunkingStrategy> chunkingStrategyFromRawValue(std::string_view raw) {
  if (raw == "none") return ChunkingStrategy::none;
  if (raw == "vad") return ChunkingStrategy::vad;
  return std::nullopt;
}

std::string encodeDecodingOptions(const DecodingOptions& o) {
  JsonBuilder root = JsonBuilder::object();
  const auto number = [](float value) { return JsonBuilder::number(static_cast<double>(value)); };
  root.set("verbose", JsonBuilder::boolean(o.verbose));
  root.set("task",
           JsonBuilder::object().set(std::string(description(o.task)), JsonBuilder::object()));
  if (o.language) root.set("language", JsonBuilder::string(*o.language));
  root.set("temperature", number(o.temperature));
  root.set("temperatureIncrementOnFallback", number(o.temperatureIncrementOnFallback));
  root.set("temperatureFallbackCount", JsonBuilder::integer(o.temperatureFallbackCount));
  root.set("sampleLength", JsonBuilder::integer(o.sampleLength));
  root.set("topK", JsonBuilder::integer(o.topK));
  root.set("usePrefillPrompt", JsonBuilder::boolean(o.usePrefillPrompt));
  root.set("usePrefillCache", JsonBuilder::boolean(o.usePrefillCache));
  root.set("detectLanguage", JsonBuilder::boolean(o.detectLanguage));
  root.set("skipSpecialTokens", JsonBuilder::boolean(o.skipSpecialTokens));
  root.set("withoutTimestamps", JsonBuilder::boolean(o.withoutTimestamps));
  root.set("wordTimestamps", JsonBuilder::boolean(o.wordTimestamps));
  if (o.maxInitialTimestamp) root.set("maxInitialTimestamp", number(*o.maxInitialTimestamp));
  if (o.maxWindowSeek) root.set("maxWindowSeek", JsonBuilder::integer(*o.maxWindowSeek));
  JsonBuilder clips = JsonBuilder::array();
  for (const float clip : o.clipTimestamps) clips.append(number(clip));
  root.set("clipTimestamps", std::move(clips));
  root.set("windowClipTime", number(o.windowClipTime));
  if (o.promptTokens) root.set("promptTokens", integerList(*o.promptTokens));
  if (o.prefixTokens) root.set("prefixTokens", integerList(*o.prefixTokens));
  root.set("suppressBlank", JsonBuilder::boolean(o.suppressBlank));
  root.set("supressTokens", integerList(o.supressTokens));
  if (o.compressionRatioThreshold) {
    root.set("compressionRatioThreshold", number(*o.compressionRatioThreshold));
  }
  if (o.logProbThreshold) root.set("logProbThreshold", number(*o.logProbThreshold));
  if (o.firstTokenLogProbThreshold) {
    root.set("firstTokenLogProbThreshold", number(*o.firstTokenLogProbThreshold));
  }
  if (o.noSpeechThreshold) root.set("noSpeechThreshold", number(*o.noSpeechThreshold));
  root.set("concurrentWorkerCount", JsonBuilder::integer(o.concurrentWorkerCount));
  if (o.chunkingStrategy) {
    root.set("chunkingStrategy", JsonBuilder::string(std::string(rawValue(*o.chunkingStrategy))));
  }
  return root.serialize();
}

DecodingOptions decodeDecodingOptions(std::string_view json) {
  std::optional<platform::json::JsonDocument> document;
  try {
    document.emplace(platform::json::JsonDocument::parse(json));
  } catch (const platform::json::JsonError& error) {
    throw DecodingOptionsCodingError(error.what());
  }
  const JsonValue root = document->root();
  if (!root.isObject()) throw DecodingOptionsCodingError("Decoding options are not an object.");
  const auto flag = [&](std::string_view key) {
    return readOptionsBool(requiredOptionsKey(root, key), key);
  };
  const auto real = [&](std::string_view key) {
    return readOptionsFloat(requiredOptionsKey(root, key), key);
  };
  const auto integer = [&](std::string_view key) {
    return readOptionsInt(requiredOptionsKey(root, key), key);
  };

  DecodingOptions o;
  o.verbose = flag("verbose");
  const JsonValue task = requiredOptionsKey(root, "task");
  int caseKeys = 0;
  for (const auto& [key, value] : task.members()) {
    if (key == "transcribe" || key == "translate") {
      ++caseKeys;
      o.task = key == "transcribe" ? DecodingTask::transcribe : DecodingTask::translate;
    }
  }
  if (caseKeys != 1) {
    throw DecodingOptionsCodingError("Invalid number of keys found, expected one.");
  }
  o.language = readOptional<std::string>(root, "language", [](const JsonValue& v, auto key) {
    if (auto text = v.asString()) return *text;
    throwOptionsKey(key, "is not text");
  });
  o.temperature = real("temperature");
  o.temperatureIncrementOnFallback = real("temperatureIncrementOnFallback");
  o.temperatureFallbackCount = integer("temperatureFallbackCount");
  o.sampleLength = integer("sampleLength");
  o.topK = integer("topK");
  o.usePrefillPrompt = flag("usePrefillPrompt");
  o.usePrefillCache = flag("usePrefillCache");
  o.detectLanguage = flag("detectLanguage");
  o.skipSpecialTokens = flag("skipSpecialTokens");
  o.withoutTimestamps = flag("withoutTimestamps");
  o.wordTimestamps = flag("wordTimestamps");
  o.maxInitialTimestamp = readOptional<float>(root, "maxInitialTimestamp", readOptionsFloat);
  o.maxWindowSeek = readOptional<std::int64_t>(root, "maxWindowSeek", readOptionsInt);
  const JsonValue clips = requiredOptionsKey(root, "clipTimestamps");
  if (!clips.isArray()) throwOptionsKey("clipTimestamps", "is not a list");
  for (const JsonValue& clip : clips.elements()) {
    o.clipTimestamps.push_back(readOptionsFloat(clip, "clipTimestamps"));
  }
  o.windowClipTime = real("windowClipTime");
  o.promptTokens =
      readOptional<std::vector<std::int64_t>>(root, "promptTokens", readOptionsIntList);
  o.prefixTokens =
      readOptional<std::vector<std::int64_t>>(root, "prefixTokens", readOptionsIntList);
  o.suppressBlank = flag("suppressBlank");
  o.supressTokens = readOptionsIntList(requiredOptionsKey(root, "supressTokens"), "supressTokens");
  o.compressionRatioThreshold =
      readOptional<float>(root, "compressionRatioThreshold", readOptionsFloat);
  o.logProbThreshold = readOptional<float>(root, "logProbThreshold", readOptionsFloat);
  o.firstTokenLogProbThreshold =
      readOptional<float>(root, "firstTokenLogProbThreshold", readOptionsFloat);
  o.noSpeechThreshold = readOptional<float>(root, "noSpeechThreshold", readOptionsFloat);
  o.concurrentWorkerCount = integer("concurrentWorkerCount");
  o.chunkingStrategy =
      readOptional<ChunkingStrategy>(root, "chunkingStrategy", [](const JsonValue& v, auto key) {
        const auto strategy = chunkingStrategyFromRawValue(v.asString().value_or(""));
        if (!strategy) throwOptionsKey(key, "is not a chunking strategy");
        return *strategy;
      });
  return o;
}

}  // namespace larkspur
