#include "app/settings/hot_key_json.h"

#include <optional>

#include "platform/json/json.h"

namespace sayl {
namespace {

using platform::json::JsonBuilder;
using platform::json::JsonDocument;
using platform::json::JsonValue;
using Kind = HotKeyDecodingErrorKind;

[[noreturn]] void fail(Kind kind, const std::string& path, const std::string& problem) {
  throw HotKeyDecodingError(kind, "Hot key " + path + ": " + problem);
}

// A string member that may be absent (or null, when `nullIsAbsent`).
std::optional<std::string> optionalString(const JsonValue& value, const std::string& path,
                                          bool nullIsAbsent) {
  if (value.isAbsent() || (nullIsAbsent && value.isNull())) return std::nullopt;
  if (!value.isString()) fail(Kind::typeMismatch, path, "expected a string");
  return value.asString();
}

std::string requiredString(const JsonValue& value, const std::string& path) {
  if (value.isAbsent()) fail(Kind::keyNotFound, path, "missing");
  return *optionalString(value, path, false);
}

template <typename T, typename Parse>
T parseRawValue(const std::string& raw, const std::string& path, Parse parse) {
  const std::optional<T> parsed = parse(raw);
  if (!parsed) fail(Kind::dataCorrupted, path, "unknown value \"" + raw + "\"");
  return *parsed;
}

Modifier decodeModifier(const JsonValue& value, const std::string& path) {
  if (value.isString()) {
    if (const auto kind = modifierKindFromRawValue(*value.asString())) {
      return Modifier{*kind, Modifier::Side::either};
    }
  }
  if (!value.isObject()) fail(Kind::typeMismatch, path, "expected a modifier object");

  const std::string kindPath = path + ".kind";
  const auto kind = parseRawValue<Modifier::Kind>(requiredString(value["kind"], kindPath), kindPath,
                                                  modifierKindFromRawValue);
  const std::string sidePath = path + ".side";
  const std::optional<std::string> side = optionalString(value["side"], sidePath, true);
  if (!side) return Modifier{kind, Modifier::Side::either};
  return Modifier{kind, parseRawValue<Modifier::Side>(*side, sidePath, modifierSideFromRawValue)};
}

Modifiers decodeModifiers(const JsonValue& value, const std::string& path) {
  if (value.isAbsent()) fail(Kind::keyNotFound, path, "missing");
  if (!value.isObject()) fail(Kind::typeMismatch, path, "expected an object");
  const std::string listPath = path + ".modifiers";
  const JsonValue list = value["modifiers"];
  if (list.isAbsent()) fail(Kind::keyNotFound, listPath, "missing");
  if (!list.isArray()) fail(Kind::typeMismatch, listPath, "expected an array");

  Modifiers modifiers;
  const std::vector<JsonValue> elements = list.elements();
  for (std::size_t index = 0; index < elements.size(); ++index) {
    modifiers.modifiers.insert(
        decodeModifier(elements[index], listPath + "[" + std::to_string(index) + "]"));
  }
  return modifiers;
}

JsonBuilder encodeModifier(const Modifier& modifier) {
  JsonBuilder object = JsonBuilder::object();
  object.set("kind", JsonBuilder::string(std::string(rawValue(modifier.kind))));
  object.set("side", JsonBuilder::string(std::string(rawValue(modifier.side))));
  return object;
}

}  // namespace

std::string encodeHotKey(const HotKey& hotKey) {
  JsonBuilder list = JsonBuilder::array();
  for (const Modifier& modifier : hotKey.modifiers.modifiers) {
    list.append(encodeModifier(modifier));
  }
  JsonBuilder modifiers = JsonBuilder::object();
  modifiers.set("modifiers", std::move(list));

  JsonBuilder object = JsonBuilder::object();
  if (hotKey.key) object.set("key", JsonBuilder::string(std::string(rawValue(*hotKey.key))));
  object.set("modifiers", std::move(modifiers));
  return object.serialize();
}

HotKey decodeHotKey(std::string_view json) {
  std::optional<JsonDocument> document;
  try {
    document = JsonDocument::parse(json);
  } catch (const platform::json::JsonError& error) {
    throw HotKeyDecodingError(Kind::dataCorrupted,
                              std::string("Hot key is not JSON: ") + error.what());
  }
  const JsonValue root = document->root();
  if (!root.isObject()) fail(Kind::typeMismatch, "value", "expected an object");

  HotKey hotKey;
  if (const auto key = optionalString(root["key"], "key", true)) {
    hotKey.key = parseRawValue<KeyboardKey>(*key, "key", keyboardKeyFromRawValue);
  }
  hotKey.modifiers = decodeModifiers(root["modifiers"], "modifiers");
  return hotKey;
}

}  // namespace sayl
