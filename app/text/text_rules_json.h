#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/text/snippet.h"
#include "app/text/text_cleanup_rule.h"
#include "app/text/word_remapping.h"
#include "platform/json/json.h"

// The stored and synchronized JSON form of the text rules: one object per element,
//   rule:      {"id", "pattern", "isEnabled", "isDefault"}   (a label is never written)
//   remapping: {"id", "isEnabled", "match", "replacement"}
//   snippet:   {"id", "isEnabled", "trigger", "expansion"}
// with "id" in upper-case canonical form. Reading needs every key with its JSON type; unknown
// keys are ignored. One unreadable element makes a whole list unreadable.
namespace sayl {

platform::json::JsonBuilder encodeJson(const TextCleanupRule& rule);
platform::json::JsonBuilder encodeJson(const WordRemapping& remapping);
platform::json::JsonBuilder encodeJson(const Snippet& snippet);

std::optional<TextCleanupRule> decodeTextCleanupRule(const platform::json::JsonValue& value);
std::optional<WordRemapping> decodeWordRemapping(const platform::json::JsonValue& value);
std::optional<Snippet> decodeSnippet(const platform::json::JsonValue& value);

// Lists as compact JSON arrays, and back (none when the text is not such an array).
std::string encodeTextCleanupRules(const std::vector<TextCleanupRule>& rules);
std::string encodeWordRemappings(const std::vector<WordRemapping>& remappings);
std::string encodeSnippets(const std::vector<Snippet>& snippets);

std::optional<std::vector<TextCleanupRule>> decodeTextCleanupRules(std::string_view json);
std::optional<std::vector<WordRemapping>> decodeWordRemappings(std::string_view json);
std::optional<std::vector<Snippet>> decodeSnippets(std::string_view json);

}  // namespace sayl
