#include "engine/foundation/asr_result.h"

#include <cmath>
#include <utility>

#include "platform/json/json.h"
#include "platform/json/json_arrays.h"
#include "platform/text/number_text.h"

namespace corvane {

using platform::json::JsonBuilder;
using platform::json::JsonDocument;
using platform::json::JsonError;
using platform::json::JsonErrorKind;
using platform::json::JsonValue;

namespace {

constexpr std::string_view kWordMarker = "\u2581";

std::string trimSpacesAndTabs(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

[[noreturn]] void missing(std::string_view key) {
  throw JsonError(JsonErrorKind::invalidJson,
                  "Missing or mistyped key \"" + std::string(key) + "\" in a recognition result");
}

double requiredDouble(const JsonValue& object, std::string_view key) {
  const auto value = object[key].asDouble();
  if (!value) missing(key);
  return *value;
}

std::string requiredString(const JsonValue& object, std::string_view key) {
  auto value = object[key].asString();
  if (!value) missing(key);
  return std::move(*value);
}

int requiredInt(const JsonValue& object, std::string_view key) {
  const auto value = object[key].asInt();
  if (!value) missing(key);
  return static_cast<int>(*value);
}

std::optional<std::vector<std::string>> optionalStrings(const JsonValue& object,
                                                        std::string_view key) {
  const JsonValue value = object[key];
  if (value.isAbsent()) return std::nullopt;
  auto strings = platform::json::stringElements(value);
  if (!strings) missing(key);
  return strings;
}

JsonBuilder stringsJson(const std::vector<std::string>& strings) {
  JsonBuilder array = JsonBuilder::array();
  for (const std::string& text : strings) array.append(JsonBuilder::string(text));
  return array;
}

JsonBuilder tokenJson(const TokenTiming& token) {
  JsonBuilder object = JsonBuilder::object();
  object.set("token", JsonBuilder::string(token.token));
  object.set("tokenId", JsonBuilder::integer(token.tokenId));
  object.set("startTime", JsonBuilder::number(token.startTime));
  object.set("endTime", JsonBuilder::number(token.endTime));
  object.set("confidence", JsonBuilder::number(token.confidence));
  return object;
}

JsonBuilder metricsJson(const ASRPerformanceMetrics& metrics) {
  JsonBuilder object = JsonBuilder::object();
  object.set("preprocessorTime", JsonBuilder::number(metrics.preprocessorTime));
  object.set("encoderTime", JsonBuilder::number(metrics.encoderTime));
  object.set("decoderTime", JsonBuilder::number(metrics.decoderTime));
  object.set("totalProcessingTime", JsonBuilder::number(metrics.totalProcessingTime));
  object.set("rtfx", JsonBuilder::number(metrics.rtfx));
  object.set("peakMemoryMB", JsonBuilder::number(metrics.peakMemoryMB));
  if (metrics.gpuUtilization) {
    object.set("gpuUtilization", JsonBuilder::number(*metrics.gpuUtilization));
  }
  return object;
}

TokenTiming decodeToken(const JsonValue& object) {
  if (!object.isObject()) missing("tokenTimings");
  return TokenTiming{requiredString(object, "token"), requiredInt(object, "tokenId"),
                     requiredDouble(object, "startTime"), requiredDouble(object, "endTime"),
                     static_cast<float>(requiredDouble(object, "confidence"))};
}

ASRPerformanceMetrics decodeMetrics(const JsonValue& object) {
  if (!object.isObject()) missing("performanceMetrics");
  ASRPerformanceMetrics metrics;
  metrics.preprocessorTime = requiredDouble(object, "preprocessorTime");
  metrics.encoderTime = requiredDouble(object, "encoderTime");
  metrics.decoderTime = requiredDouble(object, "decoderTime");
  metrics.totalProcessingTime = requiredDouble(object, "totalProcessingTime");
  metrics.rtfx = static_cast<float>(requiredDouble(object, "rtfx"));
  metrics.peakMemoryMB = static_cast<float>(requiredDouble(object, "peakMemoryMB"));
  const JsonValue utilization = object["gpuUtilization"];
  if (!utilization.isAbsent()) {
    const auto value = utilization.asDouble();
    if (!value) missing("gpuUtilization");
    metrics.gpuUtilization = static_cast<float>(*value);
  }
  return metrics;
}

}  // namespace

std::vector<WordTiming> WordTiming::fromTokenTimings(const std::vector<TokenTiming>& tokens) {
  std::vector<WordTiming> words;
  std::string current;
  double start = 0;
  double end = 0;
  const auto closeWord = [&] {
    if (current.empty()) return;
    std::string trimmed = trimSpacesAndTabs(current);
    if (!trimmed.empty()) words.push_back(WordTiming{std::move(trimmed), start, end});
  };

  for (const TokenTiming& token : tokens) {
    const std::string_view text = token.token;
    if (text.empty() || text == "<blank>" || text == "<pad>") continue;
    const bool marked = text.starts_with(kWordMarker);
    const bool spaced = text.starts_with(' ');
    if (!marked && !spaced && !current.empty()) {
      current += text;
      end = token.endTime;
      continue;
    }
    closeWord();
    current = std::string(marked   ? text.substr(kWordMarker.size())
                          : spaced ? text.substr(1)
                                   : text);
    start = token.startTime;
    end = token.endTime;
  }
  closeWord();
  return words;
}

std::string ASRPerformanceMetrics::summary() const {
  using platform::text::fixedPointText;
  std::string text =
      "Performance Metrics:\n- Preprocessor: " + fixedPointText(preprocessorTime, 3) +
      "s\n- Encoder: " + fixedPointText(encoderTime, 3) +
      "s\n- Decoder: " + fixedPointText(decoderTime, 3) +
      "s\n- Total: " + fixedPointText(totalProcessingTime, 3) +
      "s\n- RTFx: " + fixedPointText(rtfx, 1) +
      "x real-time\n- Peak Memory: " + fixedPointText(peakMemoryMB, 1) + " MB\n- GPU Utilization: ";
  text += gpuUtilization ? fixedPointText(*gpuUtilization, 1) + "%" : "N/A";
  return text;
}

float ASRResult::rtfx() const {
  const float audio = static_cast<float>(duration);
  const float spent = static_cast<float>(processingTime);
  if (!(spent > 0) || !std::isfinite(spent) || !(audio > 0) || !std::isfinite(audio)) return 0;
  return audio / spent;
}

ASRResult ASRResult::withText(std::string newText,
                              std::optional<std::vector<std::string>> detectedTerms,
                              std::optional<std::vector<std::string>> appliedTerms) const {
  ASRResult copy = *this;
  copy.text = std::move(newText);
  copy.ctcDetectedTerms = std::move(detectedTerms);
  copy.ctcAppliedTerms = std::move(appliedTerms);
  return copy;
}

std::string encodeJson(const ASRResult& result) {
  JsonBuilder object = JsonBuilder::object();
  object.set("text", JsonBuilder::string(result.text));
  object.set("confidence", JsonBuilder::number(result.confidence));
  object.set("duration", JsonBuilder::number(result.duration));
  object.set("processingTime", JsonBuilder::number(result.processingTime));
  if (result.tokenTimings) {
    JsonBuilder tokens = JsonBuilder::array();
    for (const TokenTiming& token : *result.tokenTimings) tokens.append(tokenJson(token));
    object.set("tokenTimings", std::move(tokens));
  }
  if (result.performanceMetrics) {
    object.set("performanceMetrics", metricsJson(*result.performanceMetrics));
  }
  if (result.ctcDetectedTerms)
    object.set("ctcDetectedTerms", stringsJson(*result.ctcDetectedTerms));
  if (result.ctcAppliedTerms) object.set("ctcAppliedTerms", stringsJson(*result.ctcAppliedTerms));
  return object.serialize();
}

ASRResult decodeASRResult(std::string_view json) {
  const JsonDocument document = JsonDocument::parse(json);
  const JsonValue root = document.root();
  if (!root.isObject()) missing("text");
  ASRResult result;
  result.text = requiredString(root, "text");
  result.confidence = static_cast<float>(requiredDouble(root, "confidence"));
  result.duration = requiredDouble(root, "duration");
  result.processingTime = requiredDouble(root, "processingTime");
  const JsonValue tokens = root["tokenTimings"];
  if (!tokens.isAbsent()) {
    if (!tokens.isArray()) missing("tokenTimings");
    std::vector<TokenTiming> timings;
    for (const JsonValue& token : tokens.elements()) timings.push_back(decodeToken(token));
    result.tokenTimings = std::move(timings);
  }
  const JsonValue metrics = root["performanceMetrics"];
  if (!metrics.isAbsent()) result.performanceMetrics = decodeMetrics(metrics);
  result.ctcDetectedTerms = optionalStrings(root, "ctcDetectedTerms");
  result.ctcAppliedTerms = optionalStrings(root, "ctcAppliedTerms");
  return result;
}

}  // namespace corvane
