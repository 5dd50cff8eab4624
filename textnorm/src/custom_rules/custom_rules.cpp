#include "textnorm/src/custom_rules/custom_rules.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "textnorm/src/lib/lowercase.h"
#include "textnorm/src/lib/whitespace.h"

namespace textnorm {

namespace {

struct CustomRule {
  std::string spoken;
  std::string written;
};

struct CustomRuleStore {
  std::shared_mutex lock;
  std::vector<CustomRule> rules;
};

// Never destroyed: a thread may still normalize while the process exits.
CustomRuleStore& customRuleStore() {
  static CustomRuleStore* const store = new CustomRuleStore;
  return *store;
}

}  // namespace

void add_rule(std::string_view spoken, std::string_view written) {
  std::string key = lowercase(spoken);
  CustomRuleStore& store = customRuleStore();
  const std::unique_lock lock(store.lock);
  for (CustomRule& rule : store.rules) {
    if (rule.spoken == key) {
      rule.written = written;
      return;
    }
  }
  store.rules.push_back({std::move(key), std::string(written)});
}

bool remove_rule(std::string_view spoken) {
  const std::string key = lowercase(spoken);
  CustomRuleStore& store = customRuleStore();
  const std::unique_lock lock(store.lock);
  return std::erase_if(store.rules, [&key](const CustomRule& rule) { return rule.spoken == key; }) >
         0;
}

void clear_rules() {
  CustomRuleStore& store = customRuleStore();
  const std::unique_lock lock(store.lock);
  store.rules.clear();
}

std::size_t rule_count() {
  CustomRuleStore& store = customRuleStore();
  const std::shared_lock lock(store.lock);
  return store.rules.size();
}

std::optional<std::string> apply_custom_rules(std::string_view text) {
  CustomRuleStore& store = customRuleStore();
  // Most users have no rules; then no span needs lower-casing.
  if (rule_count() == 0) return std::nullopt;
  const std::string lowered = lowercase(text);
  const std::string_view key = trim_whitespace(lowered);
  const std::shared_lock lock(store.lock);
  for (const CustomRule& rule : store.rules) {
    if (rule.spoken == key) return rule.written;
  }
  return std::nullopt;
}

}  // namespace textnorm
