#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/text/snippet.h"
#include "app/text/spelling_variant.h"
#include "app/text/synced_setting.h"
#include "app/text/text_cleanup_rule.h"
#include "app/text/word_remapping.h"

namespace platform::store {
class UserDefaults;
}

namespace sayl {

class TranscriptionLanguageHint;

// The user's text-cleanup settings and the cleaning that reads them. Loaded from the user
// defaults when made; every change is written back at once, and every save of a synced setting
// is reported through onSettingPersisted. Observers hear of a property only when its value
// changes. Main thread only.
class TextCleanupManager : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* enabledKey = "textCleanupEnabled";
  static constexpr const char* autoCapitalizeKey = "textCleanupAutoCapitalize";
  static constexpr const char* restoreLoanwordAccentsKey = "textCleanupRestoreAccents";
  static constexpr const char* spellingVariantKey = "spellingVariant";
  static constexpr const char* customRulesKey = "textCleanupCustomRules";
  static constexpr const char* disabledDefaultIDsKey = "textCleanupDisabledDefaultIDs";
  static constexpr const char* remappingsKey = "wordRemappings";
  static constexpr const char* snippetsKey = "snippets";

  explicit TextCleanupManager(platform::store::UserDefaults& defaults = defaultStore(),
                              TranscriptionLanguageHint& languageHint = defaultLanguageHint(),
                              QObject* parent = nullptr);
  ~TextCleanupManager() override;

  static platform::store::UserDefaults& defaultStore();
  static TranscriptionLanguageHint& defaultLanguageHint();

  // Settings. Each assignment of the four scalars writes its key, also when unchanged; the
  // variant is reported as a synced setting.
  bool isEnabled() const { return isEnabled_; }
  bool autoCapitalize() const { return autoCapitalize_; }
  bool restoreLoanwordAccents() const { return restoreLoanwordAccents_; }
  SpellingVariant spellingVariant() const { return spellingVariant_; }
  void setIsEnabled(bool value);
  void setAutoCapitalize(bool value);
  void setRestoreLoanwordAccents(bool value);
  void setSpellingVariant(SpellingVariant value);

  // The rule lists. Assigning one persists nothing (the sync assigns, then saves).
  const std::vector<TextCleanupRule>& rules() const { return rules_; }
  const std::vector<WordRemapping>& remappings() const { return remappings_; }
  const std::vector<Snippet>& snippets() const { return snippets_; }
  void setRules(std::vector<TextCleanupRule> value);
  void setRemappings(std::vector<WordRemapping> value);
  void setSnippets(std::vector<Snippet> value);

  // Called after each save of a synced setting, on the main thread.
  void setOnSettingPersisted(std::function<void(SyncedSetting)> callback);

  std::vector<TextCleanupRule> defaultRules() const;
  std::vector<TextCleanupRule> customRules() const;
  // Upper-case identifiers of the built-in rules of `rules` that are off, in list order.
  static std::vector<std::string> disabledDefaultRuleIDs(const std::vector<TextCleanupRule>& rules);
  // Whether cleaning can change a transcript at all (snippets aside).
  bool hasActiveCleanup() const;

  // Why a rule's pattern cannot run (it does not compile); such a rule is kept off.
  std::optional<std::string> ruleProblem(const platform::Uuid& ruleID) const;

  // Edits from the settings pages; each saves before it returns.
  void toggleRule(const TextCleanupRule& rule);
  void addCustomRule(const std::string& pattern);
  void deleteRule(const TextCleanupRule& rule);
  void addRemapping(const std::string& match, const std::string& replacement);
  void updateRemapping(const WordRemapping& remapping);
  void deleteRemapping(const WordRemapping& remapping);
  void upsertSnippet(const Snippet& snippet);
  void toggleSnippet(const Snippet& snippet);
  void deleteSnippet(const Snippet& snippet);

  // Changes that arrive from the settings sync.
  void replaceCustomRules(const std::vector<TextCleanupRule>& rules);
  void applyDisabledDefaultRuleIDs(const std::vector<std::string>& ids);

  // Saves; each reports its setting through onSettingPersisted.
  void saveRules(SyncedSetting setting);
  void saveRemappings();
  void saveSnippets();
  // Writes what was saved so far to disk at once rather than behind: the user saved something
  // explicitly.
  void writeNow();

  // Cleaning. `language` is the transcript's language code as the transcription reports it
  // ("en", "en-US", "fr"), or none, in which case the shared language hint decides whether the
  // English-only steps run.
  std::string applyCleanup(std::string_view text, const std::optional<std::string>& language) const;
  // A finished transcript: cleanup, snippets, capitals and spelling.
  std::string cleanTranscript(std::string_view text,
                              const std::optional<std::string>& language) const;
  // A piece typed live. `atSentenceBreak`: it starts a sentence; `stripOrphanPunctuation`: drop
  // commas, semicolons and colons left at its start. White space at its edges is kept.
  std::string cleanLiveText(std::string_view text, bool atSentenceBreak,
                            bool stripOrphanPunctuation,
                            const std::optional<std::string>& language) const;

 signals:
  void isEnabledChanged();
  void autoCapitalizeChanged();
  void restoreLoanwordAccentsChanged();
  void spellingVariantChanged();
  void rulesChanged();
  void remappingsChanged();
  void snippetsChanged();

 private:
  bool englishGate(const std::optional<std::string>& language) const;
  void assignRules(std::vector<TextCleanupRule> value);
  void report(SyncedSetting setting);

  platform::store::UserDefaults& defaults_;
  TranscriptionLanguageHint& languageHint_;
  bool isEnabled_;
  bool autoCapitalize_;
  bool restoreLoanwordAccents_;
  SpellingVariant spellingVariant_;
  std::vector<TextCleanupRule> rules_;
  std::vector<WordRemapping> remappings_;
  std::vector<Snippet> snippets_;
  std::map<platform::Uuid, std::string> ruleProblems_;
  std::function<void(SyncedSetting)> onSettingPersisted_;
};

}  // namespace sayl
