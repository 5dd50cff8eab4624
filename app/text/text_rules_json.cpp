#include "app/text/text_rules_json.h"

#include "platform/json/json.h"

namespace sayl {
namespace {

using platform::json::JsonBuilder;
using platform::json::JsonDocument;
using platform::json::JsonError;
using platform::json::JsonValue;

std::optional<platform::Uuid> idOf(const JsonValue& value) {
  const std::optional<std::string> text = value["id"].asString();
  return text ? platform::Uuid::fromString(*text) : std::nullopt;
}

template <typename T, typename Decode>
std::optional<std::vector<T>> decodeList(std::string_view json, Decode decode) {
  try {
    const JsonDocument document = JsonDocument::parse(json);
    const JsonValue root = document.root();
    if (!root.isArray()) return std::nullopt;
    std::vector<T> items;
    items.reserve(root.size());
    for (const JsonValue& element : root.elements()) {
      std::optional<T> item = decode(element);
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
    }
    return items;
  } catch (const JsonError&) {
    return std::nullopt;
  }
}

template <typename T>
std::string encodeList(const std::vector<T>& items) {
  JsonBuilder array = JsonBuilder::array();
  for (const T& item : items) array.append(encodeJson(item));
  return array.serialize();
}

}  // namespace

JsonBuilder encodeJson(const TextCleanupRule& rule) {
  JsonBuilder object = JsonBuilder::object();
  object.set("id", JsonBuilder::string(rule.id.uuidString()));
  object.set("pattern", JsonBuilder::string(rule.pattern));
  object.set("isEnabled", JsonBuilder::boolean(rule.isEnabled));
  object.set("isDefault", JsonBuilder::boolean(rule.isDefault));
  return object;
}

JsonBuilder encodeJson(const WordRemapping& remapping) {
  JsonBuilder object = JsonBuilder::object();
  object.set("id", JsonBuilder::string(remapping.id.uuidString()));
  object.set("isEnabled", JsonBuilder::boolean(remapping.isEnabled));
  object.set("match", JsonBuilder::string(remapping.match));
  object.set("replacement", JsonBuilder::string(remapping.replacement));
  return object;
}

JsonBuilder encodeJson(const Snippet& snippet) {
  JsonBuilder object = JsonBuilder::object();
  object.set("id", JsonBuilder::string(snippet.id.uuidString()));
  object.set("isEnabled", JsonBuilder::boolean(snippet.isEnabled));
  object.set("trigger", JsonBuilder::string(snippet.trigger));
  object.set("expansion", JsonBuilder::string(snippet.expansion));
  return object;
}

std::optional<TextCleanupRule> decodeTextCleanupRule(const JsonValue& value) {
  const std::optional<platform::Uuid> id = idOf(value);
  const std::optional<std::string> pattern = value["pattern"].asString();
  const std::optional<bool> isEnabled = value["isEnabled"].asBool();
  const std::optional<bool> isDefault = value["isDefault"].asBool();
  if (!id || !pattern || !isEnabled || !isDefault) return std::nullopt;
  return TextCleanupRule{*id, *pattern, *isEnabled, *isDefault, std::nullopt};
}

std::optional<WordRemapping> decodeWordRemapping(const JsonValue& value) {
  const std::optional<platform::Uuid> id = idOf(value);
  const std::optional<bool> isEnabled = value["isEnabled"].asBool();
  const std::optional<std::string> match = value["match"].asString();
  const std::optional<std::string> replacement = value["replacement"].asString();
  if (!id || !isEnabled || !match || !replacement) return std::nullopt;
  return WordRemapping{*id, *isEnabled, *match, *replacement};
}

std::optional<Snippet> decodeSnippet(const JsonValue& value) {
  const std::optional<platform::Uuid> id = idOf(value);
  const std::optional<bool> isEnabled = value["isEnabled"].asBool();
  const std::optional<std::string> trigger = value["trigger"].asString();
  const std::optional<std::string> expansion = value["expansion"].asString();
  if (!id || !isEnabled || !trigger || !expansion) return std::nullopt;
  return Snippet{*id, *isEnabled, *trigger, *expansion};
}

std::string encodeTextCleanupRules(const std::vector<TextCleanupRule>& rules) {
  return encodeList(rules);
}

std::string encodeWordRemappings(const std::vector<WordRemapping>& remappings) {
  return encodeList(remappings);
}

std::string encodeSnippets(const std::vector<Snippet>& snippets) { return encodeList(snippets); }

std::optional<std::vector<TextCleanupRule>> decodeTextCleanupRules(std::string_view json) {
  return decodeList<TextCleanupRule>(json, decodeTextCleanupRule);
}

std::optional<std::vector<WordRemapping>> decodeWordRemappings(std::string_view json) {
  return decodeList<WordRemapping>(json, decodeWordRemapping);
}

std::optional<std::vector<Snippet>> decodeSnippets(std::string_view json) {
  return decodeList<Snippet>(json, decodeSnippet);
}

}  // namespace sayl
