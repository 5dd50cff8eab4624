#include "engine/tts/supertonic3/supertonic3_voice_style.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/tts/supertonic3/supertonic3_constants.h"
#include "engine/tts/supertonic3/supertonic3_error.h"
#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/json/json_arrays.h"

namespace corvane {

namespace {

using platform::json::JsonBuilder;
using platform::json::JsonValue;

constexpr std::array<Supertonic3Voice, 10> voiceCases{
    Supertonic3Voice::f1, Supertonic3Voice::f2, Supertonic3Voice::f3, Supertonic3Voice::f4,
    Supertonic3Voice::f5, Supertonic3Voice::m1, Supertonic3Voice::m2, Supertonic3Voice::m3,
    Supertonic3Voice::m4, Supertonic3Voice::m5};
constexpr std::array<std::string_view, 10> voiceNames{"F1", "F2", "F3", "F4", "F5",
                                                      "M1", "M2", "M3", "M4", "M5"};

[[noreturn]] void styleFormatError(std::string_view component, std::string_view what) {
  throw std::invalid_argument("\"" + std::string(component) + "\": " + std::string(what));
}

std::vector<JsonValue> arrayOf(const JsonValue& value, std::string_view component) {
  if (!value.isArray()) styleFormatError(component, "\"data\" must nest three arrays of numbers");
  return value.elements();
}

Supertonic3VoiceStyleData::Component decodeComponent(const JsonValue& object,
                                                     std::string_view component) {
  if (!object.isObject()) styleFormatError(component, "missing or not an object");
  Supertonic3VoiceStyleData::Component decoded;
  for (const JsonValue& outer : arrayOf(object["data"], component)) {
    auto& middleRows = decoded.data.emplace_back();
    for (const JsonValue& middle : arrayOf(outer, component)) {
      auto& row = middleRows.emplace_back();
      for (const JsonValue& number : arrayOf(middle, component)) {
        const auto value = number.asDouble();
        if (!value) styleFormatError(component, "\"data\" holds a value that is not a number");
        row.push_back(static_cast<float>(*value));
      }
    }
  }
  if (!object["dims"].isArray()) styleFormatError(component, "\"dims\" must be an array");
  auto dims = platform::json::integerElements(object["dims"]);
  if (!dims) styleFormatError(component, "\"dims\" must hold integers");
  decoded.dims = std::move(*dims);
  const auto type = object["type"].asString();
  if (!type) styleFormatError(component, "\"type\" must be a string");
  decoded.type = *type;
  return decoded;
}

JsonBuilder encodeComponent(const Supertonic3VoiceStyleData::Component& component) {
  JsonBuilder data = JsonBuilder::array();
  for (const auto& outer : component.data) {
    JsonBuilder middleRows = JsonBuilder::array();
    for (const auto& row : outer) {
      JsonBuilder numbers = JsonBuilder::array();
      for (const float value : row) numbers.append(JsonBuilder::number(value));
      middleRows.append(std::move(numbers));
    }
    data.append(std::move(middleRows));
  }
  JsonBuilder dims = JsonBuilder::array();
  for (const std::int64_t dim : component.dims) dims.append(JsonBuilder::integer(dim));
  JsonBuilder object = JsonBuilder::object();
  object.set("data", std::move(data));
  object.set("dims", std::move(dims));
  object.set("type", JsonBuilder::string(component.type));
  return object;
}

std::vector<float> flattened(const Supertonic3VoiceStyleData::Component& component) {
  std::vector<float> values;
  std::int64_t expected = 1;
  for (const std::int64_t dim : component.dims) expected *= dim;
  values.reserve(static_cast<std::size_t>(expected));
  for (const auto& outer : component.data) {
    for (const auto& row : outer) values.insert(values.end(), row.begin(), row.end());
  }
  return values;
}

}  // namespace

std::span<const Supertonic3Voice> Supertonic3Voices::allCases() { return voiceCases; }

std::string_view Supertonic3Voices::rawValue(Supertonic3Voice voice) {
  return voiceNames[static_cast<std::size_t>(voice)];
}

std::optional<Supertonic3Voice> Supertonic3Voices::fromRawValue(std::string_view text) {
  for (const Supertonic3Voice voice : voiceCases) {
    if (rawValue(voice) == text) return voice;
  }
  return std::nullopt;
}

std::optional<Supertonic3Voice> Supertonic3Voices::fromName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return fromRawValue(upper);
}

std::string Supertonic3Voices::stylePath(Supertonic3Voice voice) {
  return "voice_styles/" + std::string(rawValue(voice)) + ".json";
}

Supertonic3VoiceStyleData Supertonic3VoiceStyleData::decode(std::string_view json) {
  const auto document = platform::json::JsonDocument::parse(json);
  const auto root = document.root();
  return {decodeComponent(root["style_ttl"], "style_ttl"),
          decodeComponent(root["style_dp"], "style_dp")};
}

std::string Supertonic3VoiceStyleData::encode() const {
  JsonBuilder root = JsonBuilder::object();
  root.set("style_ttl", encodeComponent(styleTtl));
  root.set("style_dp", encodeComponent(styleDp));
  return root.serialize();
}

Supertonic3VoiceStyle Supertonic3VoiceStyle::load(const std::filesystem::path& file) {
  std::error_code readError;
  const std::optional<std::string> bytes = platform::files::readWholeFile(file, readError);
  if (!bytes) throw Supertonic3Error::voiceStyleLoadFailed(file.string(), readError.message());
  Supertonic3VoiceStyleData data;
  try {
    data = Supertonic3VoiceStyleData::decode(*bytes);
  } catch (const std::exception& error) {
    throw Supertonic3Error::voiceStyleLoadFailed(file.string(),
                                                 std::string("decode: ") + error.what());
  }
  const std::array<std::int64_t, 3> ttlShape{1, Supertonic3Constants::styleTtlTokens,
                                             Supertonic3Constants::styleTtlDim};
  const std::array<std::int64_t, 3> dpShape{1, Supertonic3Constants::styleDpTokens,
                                            Supertonic3Constants::styleDpDim};
  if (!std::equal(data.styleTtl.dims.begin(), data.styleTtl.dims.end(), ttlShape.begin(),
                  ttlShape.end())) {
    throw Supertonic3Error::voiceStyleShapeMismatch("style_ttl", ttlShape, data.styleTtl.dims);
  }
  if (!std::equal(data.styleDp.dims.begin(), data.styleDp.dims.end(), dpShape.begin(),
                  dpShape.end())) {
    throw Supertonic3Error::voiceStyleShapeMismatch("style_dp", dpShape, data.styleDp.dims);
  }
  return {file.stem().string(), flattened(data.styleTtl), data.styleTtl.dims,
          flattened(data.styleDp), data.styleDp.dims};
}

}  // namespace corvane
