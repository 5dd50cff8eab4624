#include "platform/store/defaults_codec.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/store/base64.h"

// The file is one JSON object that maps each key to its value, written as:
//   Boolean     true or false
//   integer     a JSON integer
//   double      a JSON real, always with a fraction or an exponent ("1.0"), so an integral double
//               reads back as a double; NaN and the infinities, which JSON cannot write, as
//               {"$real": "nan"}, {"$real": "inf"} and {"$real": "-inf"}
//   string      a JSON string
//   raw data    {"$data": "<standard base64>"}
//   array       a JSON array of values
//   dictionary  {"$dict": {key: value, ...}}
// Below the top level every JSON object is one of these wrappers with exactly one member, so a
// dictionary whose only key is "$data" ({"$dict": {"$data": "..."}}) stays a dictionary.

namespace platform::store {
namespace {

using json::JsonBuilder;
using json::JsonValue;

constexpr std::string_view kDataTag = "$data";
constexpr std::string_view kDictionaryTag = "$dict";
constexpr std::string_view kRealTag = "$real";

JsonBuilder tagged(std::string_view tag, JsonBuilder value) {
  JsonBuilder wrapper = JsonBuilder::object();
  wrapper.set(std::string(tag), std::move(value));
  return wrapper;
}

JsonBuilder encodeDouble(double value) {
  if (std::isnan(value)) return tagged(kRealTag, JsonBuilder::string("nan"));
  if (std::isinf(value)) return tagged(kRealTag, JsonBuilder::string(value > 0 ? "inf" : "-inf"));
  return JsonBuilder::number(value);
}

std::optional<double> decodeNonFinite(const JsonValue& text) {
  const std::optional<std::string> name = text.asString();
  if (name == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (name == "inf") return std::numeric_limits<double>::infinity();
  if (name == "-inf") return -std::numeric_limits<double>::infinity();
  return std::nullopt;
}

std::optional<DefaultsValue> decodeValue(const JsonValue& value);

std::optional<DefaultsValue> decodeWrapper(const JsonValue& wrapper) {
  if (wrapper.size() != 1) return std::nullopt;
  const auto [tag, content] = wrapper.members().front();
  if (tag == kDataTag) {
    if (!content.isString()) return std::nullopt;
    std::optional<DefaultsData> data = base64Decode(*content.asString());
    if (!data) return std::nullopt;
    return DefaultsValue(std::move(*data));
  }
  if (tag == kDictionaryTag) {
    if (!content.isObject()) return std::nullopt;
    DefaultsDictionary dictionary;
    for (const auto& [key, member] : content.members()) {
      std::optional<DefaultsValue> decoded = decodeValue(member);
      if (!decoded) return std::nullopt;
      dictionary.insert_or_assign(key, std::move(*decoded));
    }
    return DefaultsValue(std::move(dictionary));
  }
  if (tag == kRealTag) {
    const std::optional<double> real = decodeNonFinite(content);
    if (!real) return std::nullopt;
    return DefaultsValue(*real);
  }
  return std::nullopt;
}

std::optional<DefaultsValue> decodeValue(const JsonValue& value) {
  if (const std::optional<bool> boolean = value.asBool()) return DefaultsValue(*boolean);
  if (value.isInteger()) {
    // Only an unsigned integer above the int64 range has no integer reading; we never write one.
    const std::optional<std::int64_t> integer = value.asInt();
    if (!integer) return std::nullopt;
    return DefaultsValue(*integer);
  }
  if (const std::optional<double> real = value.asDouble()) return DefaultsValue(*real);
  if (std::optional<std::string> text = value.asString()) return DefaultsValue(std::move(*text));
  if (value.isArray()) {
    DefaultsArray array;
    array.reserve(value.size());
    for (const JsonValue& element : value.elements()) {
      std::optional<DefaultsValue> decoded = decodeValue(element);
      if (!decoded) return std::nullopt;
      array.push_back(std::move(*decoded));
    }
    return DefaultsValue(std::move(array));
  }
  if (value.isObject()) return decodeWrapper(value);
  return std::nullopt;
}

}  // namespace

JsonBuilder encodeDefaultsValue(const DefaultsValue& value) {
  return std::visit(
      [](const auto& content) -> JsonBuilder {
        using Content = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<Content, bool>) {
          return JsonBuilder::boolean(content);
        } else if constexpr (std::is_same_v<Content, std::int64_t>) {
          return JsonBuilder::integer(content);
        } else if constexpr (std::is_same_v<Content, double>) {
          return encodeDouble(content);
        } else if constexpr (std::is_same_v<Content, std::string>) {
          return JsonBuilder::string(content);
        } else if constexpr (std::is_same_v<Content, DefaultsData>) {
          return tagged(kDataTag, JsonBuilder::string(base64Encode(content)));
        } else if constexpr (std::is_same_v<Content, DefaultsArray>) {
          JsonBuilder array = JsonBuilder::array();
          for (const DefaultsValue& element : content) array.append(encodeDefaultsValue(element));
          return array;
        } else {
          return tagged(kDictionaryTag, encodeDefaults(content));
        }
      },
      value.storage);
}

JsonBuilder encodeDefaults(const DefaultsDictionary& values) {
  JsonBuilder object = JsonBuilder::object();
  for (const auto& [key, value] : values) object.set(key, encodeDefaultsValue(value));
  return object;
}

DefaultsDictionary decodeDefaults(const JsonValue& root) {
  if (!root.isObject()) {
    throw json::JsonError(json::JsonErrorKind::invalidJson,
                          "The settings are not a JSON object of keys and values.");
  }
  DefaultsDictionary values;
  for (const auto& [key, value] : root.members()) {
    std::optional<DefaultsValue> decoded = decodeValue(value);
    if (!decoded) {
      throw json::JsonError(json::JsonErrorKind::invalidJson,
                            "The value of \"" + key + "\" is not in a form the settings use.");
    }
    values.insert_or_assign(key, std::move(*decoded));
  }
  return values;
}

}  // namespace platform::store
