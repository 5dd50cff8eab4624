#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The user's own spoken-to-written rules: one store for the process, consulted before every
// built-in class. Keys are lower-cased when stored and when looked up.
namespace textnorm {

// Adds the rule, or replaces the written form of the rule with the same key in place.
void add_rule(std::string_view spoken, std::string_view written);
// True when a rule went away.
bool remove_rule(std::string_view spoken);
void clear_rules();
std::size_t rule_count();

// The written form of the rule for the trimmed text, or none.
std::optional<std::string> apply_custom_rules(std::string_view text);

}  // namespace textnorm
