#include "app/text/text_cleanup_manager.h"

#include <algorithm>

#include "app/common/transcription_language_hint.h"
#include "app/text/text_rules_json.h"
#include "platform/json/json.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/store/user_defaults.h"

namespace sayl {
namespace {

using platform::store::DefaultsArray;
using platform::store::DefaultsData;
using platform::store::DefaultsValue;
using platform::store::UserDefaults;

const platform::log::Logger& cleanupLog() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem),
                                            "TextCleanup");
  return logger;
}

bool storedBool(const UserDefaults& defaults, const char* key) {
  return defaults.contains(key) ? defaults.boolForKey(key) : true;
}

// Only a stored Boolean counts; anything else reads as on.
bool storedStrictBool(const UserDefaults& defaults, const char* key) {
  const std::optional<DefaultsValue> value = defaults.object(key);
  const bool* stored = value ? std::get_if<bool>(&value->storage) : nullptr;
  return stored ? *stored : true;
}

SpellingVariant storedSpellingVariant(const UserDefaults& defaults) {
  const std::optional<std::string> raw =
      defaults.stringForKey(TextCleanupManager::spellingVariantKey);
  if (raw == "british") return SpellingVariant::british;
  if (raw == "american") return SpellingVariant::american;
  return SpellingVariant::automatic;
}

std::optional<std::vector<std::string>> storedStringArray(const UserDefaults& defaults,
                                                          const char* key) {
  const std::optional<DefaultsValue> value = defaults.object(key);
  const DefaultsArray* array = value ? std::get_if<DefaultsArray>(&value->storage) : nullptr;
  if (!array) return std::nullopt;
  std::vector<std::string> strings;
  for (const DefaultsValue& element : *array) {
    const std::string* text = std::get_if<std::string>(&element.storage);
    if (!text) return std::nullopt;
    strings.push_back(*text);
  }
  return strings;
}

template <typename Decode>
auto storedList(const UserDefaults& defaults, const char* key, Decode decode)
    -> decltype(decode(std::string_view())) {
  const std::optional<DefaultsData> data = defaults.dataForKey(key);
  if (!data) return std::nullopt;
  return decode(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

std::vector<TextCleanupRule> storedRules(const UserDefaults& defaults) {
  std::vector<TextCleanupRule> rules = defaultCleanupRules();
  if (const auto disabled =
          storedStringArray(defaults, TextCleanupManager::disabledDefaultIDsKey)) {
    for (TextCleanupRule& rule : rules) {
      rule.isEnabled =
          std::find(disabled->begin(), disabled->end(), rule.id.uuidString()) == disabled->end();
    }
  }
  if (auto custom =
          storedList(defaults, TextCleanupManager::customRulesKey, decodeTextCleanupRules)) {
    rules.insert(rules.end(), custom->begin(), custom->end());
  }
  return rules;
}

// Writes JSON data under `key`; a list that cannot be encoded leaves the stored value alone.
void writeJson(UserDefaults& defaults, const char* key,
               const std::function<std::string()>& encode) {
  try {
    const std::string json = encode();
    defaults.set(key, DefaultsData(json.begin(), json.end()));
  } catch (const platform::json::JsonError& error) {
    cleanupLog().error("Could not save %{public}s: %{public}s", key, error.what());
  }
}

template <typename T>
auto findByID(std::vector<T>& items, const platform::Uuid& id) {
  return std::find_if(items.begin(), items.end(), [&](const T& item) { return item.id == id; });
}

template <typename T>
bool eraseByID(std::vector<T>& items, const platform::Uuid& id) {
  return std::erase_if(items, [&](const T& item) { return item.id == id; }) > 0;
}

}  // namespace

TextCleanupManager::TextCleanupManager(UserDefaults& defaults,
                                       TranscriptionLanguageHint& languageHint, QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      languageHint_(languageHint),
      isEnabled_(storedBool(defaults, enabledKey)),
      autoCapitalize_(storedBool(defaults, autoCapitalizeKey)),
      restoreLoanwordAccents_(storedStrictBool(defaults, restoreLoanwordAccentsKey)),
      spellingVariant_(storedSpellingVariant(defaults)),
      remappings_(storedList(defaults, remappingsKey, decodeWordRemappings)
                      .value_or(std::vector<WordRemapping>{})),
      snippets_(
          storedList(defaults, snippetsKey, decodeSnippets).value_or(std::vector<Snippet>{})) {
  assignRules(storedRules(defaults));
}

TextCleanupManager::~TextCleanupManager() = default;

UserDefaults& TextCleanupManager::defaultStore() { return UserDefaults::standard(); }

TranscriptionLanguageHint& TextCleanupManager::defaultLanguageHint() {
  return TranscriptionLanguageHint::shared();
}

void TextCleanupManager::setIsEnabled(bool value) {
  const bool changed = isEnabled_ != value;
  isEnabled_ = value;
  defaults_.set(enabledKey, value);
  if (changed) emit isEnabledChanged();
}

void TextCleanupManager::setAutoCapitalize(bool value) {
  const bool changed = autoCapitalize_ != value;
  autoCapitalize_ = value;
  defaults_.set(autoCapitalizeKey, value);
  if (changed) emit autoCapitalizeChanged();
}

void TextCleanupManager::setRestoreLoanwordAccents(bool value) {
  const bool changed = restoreLoanwordAccents_ != value;
  restoreLoanwordAccents_ = value;
  defaults_.set(restoreLoanwordAccentsKey, value);
  if (changed) emit restoreLoanwordAccentsChanged();
}

void TextCleanupManager::setSpellingVariant(SpellingVariant value) {
  const bool changed = spellingVariant_ != value;
  spellingVariant_ = value;
  defaults_.set(spellingVariantKey, std::string(rawValue(value)));
  if (changed) emit spellingVariantChanged();
  report(SyncedSetting::spellingVariant);
}

void TextCleanupManager::setRules(std::vector<TextCleanupRule> value) {
  assignRules(std::move(value));
}

void TextCleanupManager::setRemappings(std::vector<WordRemapping> value) {
  if (remappings_ == value) return;
  remappings_ = std::move(value);
  emit remappingsChanged();
}

void TextCleanupManager::setSnippets(std::vector<Snippet> value) {
  if (snippets_ == value) return;
  snippets_ = std::move(value);
  emit snippetsChanged();
}

// Every way into the rule list passes here, so a custom pattern that does not compile (typed,
// stored or received from another machine) is found at once, switched off and given a reason.
void TextCleanupManager::assignRules(std::vector<TextCleanupRule> value) {
  std::map<platform::Uuid, std::string> problems;
  for (TextCleanupRule& rule : value) {
    if (rule.isDefault) continue;
    if (std::optional<std::string> problem = cleanupPatternProblem(rule.pattern)) {
      rule.isEnabled = false;
      problems.emplace(rule.id, std::move(*problem));
    }
  }
  ruleProblems_ = std::move(problems);
  if (rules_ == value) return;
  rules_ = std::move(value);
  emit rulesChanged();
}

void TextCleanupManager::setOnSettingPersisted(std::function<void(SyncedSetting)> callback) {
  onSettingPersisted_ = std::move(callback);
}

void TextCleanupManager::report(SyncedSetting setting) {
  if (onSettingPersisted_) onSettingPersisted_(setting);
}

std::vector<TextCleanupRule> TextCleanupManager::defaultRules() const {
  std::vector<TextCleanupRule> result;
  std::copy_if(rules_.begin(), rules_.end(), std::back_inserter(result),
               [](const TextCleanupRule& rule) { return rule.isDefault; });
  return result;
}

std::vector<TextCleanupRule> TextCleanupManager::customRules() const {
  std::vector<TextCleanupRule> result;
  std::copy_if(rules_.begin(), rules_.end(), std::back_inserter(result),
               [](const TextCleanupRule& rule) { return !rule.isDefault; });
  return result;
}

std::vector<std::string> TextCleanupManager::disabledDefaultRuleIDs(
    const std::vector<TextCleanupRule>& rules) {
  std::vector<std::string> ids;
  for (const TextCleanupRule& rule : rules) {
    if (rule.isDefault && !rule.isEnabled) ids.push_back(rule.id.uuidString());
  }
  return ids;
}

bool TextCleanupManager::hasActiveCleanup() const {
  const auto enabled = [](const auto& item) { return item.isEnabled; };
  return (isEnabled_ && std::any_of(rules_.begin(), rules_.end(), enabled)) ||
         std::any_of(remappings_.begin(), remappings_.end(), enabled) || autoCapitalize_ ||
         restoreLoanwordAccents_ || spellingVariant_ != SpellingVariant::automatic;
}

std::optional<std::string> TextCleanupManager::ruleProblem(const platform::Uuid& ruleID) const {
  const auto found = ruleProblems_.find(ruleID);
  if (found == ruleProblems_.end()) return std::nullopt;
  return found->second;
}

void TextCleanupManager::toggleRule(const TextCleanupRule& rule) {
  std::vector<TextCleanupRule> updated = rules_;
  const auto found = findByID(updated, rule.id);
  if (found == updated.end()) return;
  // A rule whose pattern does not compile stays off.
  if (ruleProblems_.contains(rule.id)) return;
  found->isEnabled = !found->isEnabled;
  assignRules(std::move(updated));
  saveRules(rule.isDefault ? SyncedSetting::disabledDefaultRuleIDs : SyncedSetting::customRules);
}

void TextCleanupManager::addCustomRule(const std::string& pattern) {
  std::vector<TextCleanupRule> updated = rules_;
  updated.push_back(TextCleanupRule{platform::Uuid::random(), pattern, true, false, std::nullopt});
  assignRules(std::move(updated));
  saveRules(SyncedSetting::customRules);
}

void TextCleanupManager::deleteRule(const TextCleanupRule& rule) {
  if (rule.isDefault) return;
  std::vector<TextCleanupRule> updated = rules_;
  eraseByID(updated, rule.id);
  assignRules(std::move(updated));
  saveRules(SyncedSetting::customRules);
}

void TextCleanupManager::addRemapping(const std::string& match, const std::string& replacement) {
  std::vector<WordRemapping> updated = remappings_;
  updated.push_back(WordRemapping{platform::Uuid::random(), true, match, replacement});
  setRemappings(std::move(updated));
  saveRemappings();
}

void TextCleanupManager::updateRemapping(const WordRemapping& remapping) {
  std::vector<WordRemapping> updated = remappings_;
  const auto found = findByID(updated, remapping.id);
  if (found == updated.end()) return;
  *found = remapping;
  setRemappings(std::move(updated));
  saveRemappings();
}

void TextCleanupManager::deleteRemapping(const WordRemapping& remapping) {
  std::vector<WordRemapping> updated = remappings_;
  eraseByID(updated, remapping.id);
  setRemappings(std::move(updated));
  saveRemappings();
}

void TextCleanupManager::upsertSnippet(const Snippet& snippet) {
  std::vector<Snippet> updated = snippets_;
  if (const auto found = findByID(updated, snippet.id); found != updated.end()) {
    *found = snippet;
  } else {
    updated.push_back(snippet);
  }
  setSnippets(std::move(updated));
  saveSnippets();
}

void TextCleanupManager::toggleSnippet(const Snippet& snippet) {
  std::vector<Snippet> updated = snippets_;
  const auto found = findByID(updated, snippet.id);
  if (found == updated.end()) return;
  found->isEnabled = !found->isEnabled;
  setSnippets(std::move(updated));
  saveSnippets();
}

void TextCleanupManager::deleteSnippet(const Snippet& snippet) {
  std::vector<Snippet> updated = snippets_;
  eraseByID(updated, snippet.id);
  setSnippets(std::move(updated));
  saveSnippets();
}

void TextCleanupManager::replaceCustomRules(const std::vector<TextCleanupRule>& rules) {
  std::vector<TextCleanupRule> updated = defaultRules();
  std::copy_if(rules.begin(), rules.end(), std::back_inserter(updated),
               [](const TextCleanupRule& rule) { return !rule.isDefault; });
  assignRules(std::move(updated));
  saveRules(SyncedSetting::customRules);
}

void TextCleanupManager::applyDisabledDefaultRuleIDs(const std::vector<std::string>& ids) {
  std::vector<TextCleanupRule> updated = rules_;
  for (TextCleanupRule& rule : updated) {
    if (!rule.isDefault) continue;
    rule.isEnabled = std::find(ids.begin(), ids.end(), rule.id.uuidString()) == ids.end();
  }
  assignRules(std::move(updated));
  saveRules(SyncedSetting::disabledDefaultRuleIDs);
}

void TextCleanupManager::saveRules(SyncedSetting setting) {
  DefaultsArray disabled;
  for (std::string& id : disabledDefaultRuleIDs(rules_)) disabled.emplace_back(std::move(id));
  defaults_.set(disabledDefaultIDsKey, std::move(disabled));
  writeJson(defaults_, customRulesKey, [&] { return encodeTextCleanupRules(customRules()); });
  report(setting);
}

void TextCleanupManager::saveRemappings() {
  writeJson(defaults_, remappingsKey, [&] { return encodeWordRemappings(remappings_); });
  report(SyncedSetting::wordRemappings);
}

void TextCleanupManager::saveSnippets() {
  writeJson(defaults_, snippetsKey, [&] { return encodeSnippets(snippets_); });
  report(SyncedSetting::snippets);
}

void TextCleanupManager::writeNow() { defaults_.flush(); }

}  // namespace sayl
