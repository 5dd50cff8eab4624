#include "app/recording/recent_dictation_details.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "platform/json/json.h"
#include "platform/store/user_defaults.h"

namespace sayl {
namespace {

using platform::json::JsonBuilder;
using platform::json::JsonDocument;
using platform::json::JsonValue;

constexpr const char* kKeepRecentDictationsKey = "keepRecentDictations";

// A single-precision number written as its shortest text, so 0.1f reads back as 0.1 and not as
// the double nearest to the float.
double shortestDouble(float value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  double widened = value;
  std::from_chars(text, end, widened);
  return widened;
}

JsonBuilder stringArray(const std::vector<std::string>& values) {
  auto array = JsonBuilder::array();
  for (const auto& value : values) array.append(JsonBuilder::string(value));
  return array;
}

void setIfPresent(JsonBuilder& object, const char* key, const std::optional<std::string>& value) {
  if (value) object.set(key, JsonBuilder::string(*value));
}

// Absent and null both read as none; any other type spoils the whole sidecar.
bool readOptionalText(const JsonValue& object, const char* key, std::optional<std::string>& into) {
  const JsonValue value = object[key];
  if (value.isAbsent() || value.isNull()) return true;
  into = value.asString();
  return into.has_value();
}

bool readTexts(const JsonValue& object, const char* key, std::vector<std::string>& into) {
  const JsonValue value = object[key];
  if (!value.isArray()) return false;
  for (const auto& element : value.elements()) {
    auto text = element.asString();
    if (!text) return false;
    into.push_back(std::move(*text));
  }
  return true;
}

}  // namespace

std::optional<std::string> encodeRecentDictationDetails(const RecentDictationDetails& details) {
  if (!std::isfinite(details.duration) || !std::isfinite(details.peakRMS) ||
      !std::isfinite(details.voicedSeconds))
    return std::nullopt;
  // Members in sorted key order.
  auto object = JsonBuilder::object();
  object.set("captureRestarts", stringArray(details.captureRestarts));
  object.set("duration", JsonBuilder::number(details.duration));
  setIfPresent(object, "engineText", details.engineText);
  setIfPresent(object, "inputDevice", details.inputDevice);
  object.set("liveGaps", stringArray(details.liveGaps));
  setIfPresent(object, "model", details.model);
  setIfPresent(object, "outcome", details.outcome);
  object.set("peakRMS", JsonBuilder::number(shortestDouble(details.peakRMS)));
  setIfPresent(object, "sentText", details.sentText);
  setIfPresent(object, "targetApp", details.targetApp);
  object.set("voicedSeconds", JsonBuilder::number(details.voicedSeconds));
  return object.serialize(/*pretty=*/true);
}

std::optional<RecentDictationDetails> decodeRecentDictationDetails(std::string_view json) {
  std::optional<JsonDocument> document;
  try {
    document.emplace(JsonDocument::parse(json));
  } catch (const platform::json::JsonError&) {
    return std::nullopt;
  }
  const JsonValue root = document->root();
  if (!root.isObject()) return std::nullopt;

  RecentDictationDetails details;
  const auto duration = root["duration"].asDouble();
  const auto peakRMS = root["peakRMS"].asDouble();
  const auto voicedSeconds = root["voicedSeconds"].asDouble();
  if (!duration || !peakRMS || !voicedSeconds) return std::nullopt;
  details.duration = *duration;
  details.peakRMS = static_cast<float>(*peakRMS);
  details.voicedSeconds = *voicedSeconds;
  if (!readTexts(root, "captureRestarts", details.captureRestarts) ||
      !readTexts(root, "liveGaps", details.liveGaps))
    return std::nullopt;
  if (!readOptionalText(root, "inputDevice", details.inputDevice) ||
      !readOptionalText(root, "targetApp", details.targetApp) ||
      !readOptionalText(root, "model", details.model) ||
      !readOptionalText(root, "engineText", details.engineText) ||
      !readOptionalText(root, "sentText", details.sentText) ||
      !readOptionalText(root, "outcome", details.outcome))
    return std::nullopt;
  return details;
}

std::filesystem::path recentDictationSidecar(const std::filesystem::path& recording) {
  return std::filesystem::path(recording).replace_extension("json");
}

bool recentDictationsEnabled(const platform::store::UserDefaults& defaults, bool runningTests) {
  if (runningTests) return false;
  const auto stored = defaults.object(kKeepRecentDictationsKey);
  if (!stored) return false;
  const bool* flag = std::get_if<bool>(&stored->storage);
  return flag != nullptr && *flag;
}

void deleteRecentDictation(const std::filesystem::path& recording) {
  std::error_code ignored;
  std::filesystem::remove(recording, ignored);
  std::filesystem::remove(recentDictationSidecar(recording), ignored);
}

}  // namespace sayl
