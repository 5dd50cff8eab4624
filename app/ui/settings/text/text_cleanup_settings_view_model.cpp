#include "app/ui/settings/text/text_cleanup_settings_view_model.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <string>

#include "app/history/cloud_settings_sync.h"
#include "app/text/spelling_localization_service.h"
#include "app/text/text_cleanup_manager.h"
#include "app/ui/settings/text/explicit_save.h"
#include "app/ui/settings/text/folder_dialog.h"
#include "app/ui/settings/text/remapping_row.h"
#include "app/ui/settings/text/text_cleanup_rows.h"

namespace sayl {
namespace {

QString textCleanupQtext(const std::string& text) { return QString::fromStdString(text); }

std::optional<platform::Uuid> rowId(const QString& id) {
  return platform::Uuid::fromString(id.toStdString());
}

QVariantMap remappingMap(const QString& id, const WordRemapping& remapping) {
  return {
      {QStringLiteral("id"), id},
      {QStringLiteral("isEnabled"), remapping.isEnabled},
      {QStringLiteral("match"), textCleanupQtext(remapping.match)},
      {QStringLiteral("replacement"), textCleanupQtext(remapping.replacement)},
  };
}

template <typename T>
const T* storedWithId(const std::vector<T>& items, const QString& id) {
  const auto wanted = rowId(id);
  if (!wanted) return nullptr;
  const auto found =
      std::find_if(items.begin(), items.end(), [&](const T& item) { return item.id == *wanted; });
  return found == items.end() ? nullptr : &*found;
}

// The manager finds snippets by id alone.
Snippet snippetWithId(const platform::Uuid& id) {
  Snippet snippet;
  snippet.id = id;
  snippet.isEnabled = true;
  return snippet;
}

constexpr std::array<const char*, 3> kSpellingLabels = {"Automatic", "British", "American"};

}  // namespace

TextCleanupSettingsViewModel::TextCleanupSettingsViewModel(QObject* parent) : QObject(parent) {}

void TextCleanupSettingsViewModel::setServices(TextCleanupManager* manager,
                                               CloudSettingsSync* cloudSync) {
  manager_ = manager;
  cloudSync_ = cloudSync;
  connectServices();
  emit servicesChanged();
}

QObject* TextCleanupSettingsViewModel::managerObject() const { return manager_.data(); }

void TextCleanupSettingsViewModel::setManagerObject(QObject* object) {
  auto* manager = qobject_cast<TextCleanupManager*>(object);
  if (manager_ == manager) return;
  setServices(manager, cloudSync_);
}

QObject* TextCleanupSettingsViewModel::cloudSyncObject() const { return cloudSync_.data(); }

void TextCleanupSettingsViewModel::setCloudSyncObject(QObject* object) {
  auto* cloudSync = qobject_cast<CloudSettingsSync*>(object);
  if (cloudSync_ == cloudSync) return;
  setServices(manager_, cloudSync);
}

void TextCleanupSettingsViewModel::connectServices() {
  for (const QMetaObject::Connection& connection : connections_) QObject::disconnect(connection);
  connections_.clear();
  if (TextCleanupManager* manager = manager_) {
    for (const auto signal :
         {&TextCleanupManager::isEnabledChanged, &TextCleanupManager::autoCapitalizeChanged,
          &TextCleanupManager::restoreLoanwordAccentsChanged,
          &TextCleanupManager::spellingVariantChanged}) {
      connections_.push_back(
          connect(manager, signal, this, &TextCleanupSettingsViewModel::settingsChanged));
    }
    connections_.push_back(connect(manager, &TextCleanupManager::rulesChanged, this,
                                   &TextCleanupSettingsViewModel::rulesChanged));
    connections_.push_back(connect(manager, &TextCleanupManager::remappingsChanged, this,
                                   &TextCleanupSettingsViewModel::announceRemappings));
    connections_.push_back(connect(manager, &TextCleanupManager::snippetsChanged, this,
                                   &TextCleanupSettingsViewModel::snippetsChanged));
  }
  if (CloudSettingsSync* cloudSync = cloudSync_) {
    connections_.push_back(connect(cloudSync, &CloudSettingsSync::isEnabledChanged, this,
                                   &TextCleanupSettingsViewModel::settingsChanged));
    connections_.push_back(connect(cloudSync, &CloudSettingsSync::folderChanged, this,
                                   &TextCleanupSettingsViewModel::settingsChanged));
  }
  emit settingsChanged();
  emit rulesChanged();
  announceRemappings();
  emit snippetsChanged();
}

bool TextCleanupSettingsViewModel::isEnabled() const { return manager_ && manager_->isEnabled(); }

void TextCleanupSettingsViewModel::setIsEnabled(bool value) {
  if (manager_) manager_->setIsEnabled(value);
}

bool TextCleanupSettingsViewModel::autoCapitalize() const {
  return manager_ && manager_->autoCapitalize();
}

void TextCleanupSettingsViewModel::setAutoCapitalize(bool value) {
  if (manager_) manager_->setAutoCapitalize(value);
}

bool TextCleanupSettingsViewModel::restoreLoanwordAccents() const {
  return manager_ && manager_->restoreLoanwordAccents();
}

void TextCleanupSettingsViewModel::setRestoreLoanwordAccents(bool value) {
  if (manager_) manager_->setRestoreLoanwordAccents(value);
}

QVariantList TextCleanupSettingsViewModel::spellingOptions() {
  QVariantList list;
  for (std::size_t i = 0; i < allSpellingVariants.size(); ++i) {
    list.append(QVariantMap{{QStringLiteral("text"), QString::fromLatin1(kSpellingLabels[i])},
                            {QStringLiteral("value"),
                             textCleanupQtext(std::string(rawValue(allSpellingVariants[i])))}});
  }
  return list;
}

int TextCleanupSettingsViewModel::spellingIndex() const {
  if (!manager_) return 0;
  const auto found = std::find(allSpellingVariants.begin(), allSpellingVariants.end(),
                               manager_->spellingVariant());
  return static_cast<int>(found - allSpellingVariants.begin());
}

void TextCleanupSettingsViewModel::chooseSpelling(int index) {
  if (!manager_ || index < 0 || index >= static_cast<int>(allSpellingVariants.size())) return;
  manager_->setSpellingVariant(allSpellingVariants[static_cast<std::size_t>(index)]);
}

QString TextCleanupSettingsViewModel::spellingCaption() const {
  return textCleanupQtext(
      exampleText(manager_ ? manager_->spellingVariant() : SpellingVariant::automatic));
}

QVariantList TextCleanupSettingsViewModel::patternRows(bool builtIn) const {
  QVariantList list;
  if (!manager_) return list;
  for (const TextCleanupRule& rule : builtIn ? manager_->defaultRules() : manager_->customRules()) {
    list.append(QVariantMap{
        {QStringLiteral("id"), textCleanupQtext(rule.id.uuidString())},
        {QStringLiteral("text"), textCleanupQtext(patternDisplayText(rule))},
        {QStringLiteral("isEnabled"), rule.isEnabled},
        {QStringLiteral("caption"),
         rule.isDefault && !rule.isEnabled ? QStringLiteral("Disabled") : QString()},
    });
  }
  return list;
}

QVariantList TextCleanupSettingsViewModel::defaultPatterns() const { return patternRows(true); }

QVariantList TextCleanupSettingsViewModel::customPatterns() const { return patternRows(false); }

void TextCleanupSettingsViewModel::togglePattern(const QString& id) {
  if (!manager_) return;
  if (const TextCleanupRule* rule = storedWithId(manager_->rules(), id)) {
    const TextCleanupRule copy = *rule;
    manager_->toggleRule(copy);
  }
}

void TextCleanupSettingsViewModel::deletePattern(const QString& id) {
  if (!manager_) return;
  const auto wanted = rowId(id);
  if (!wanted) return;
  // A rule gone from the list is deleted as a custom one, which saves the unchanged list.
  const TextCleanupRule* rule = storedWithId(manager_->rules(), id);
  TextCleanupRule copy;
  if (rule) {
    copy = *rule;
  } else {
    copy.id = *wanted;
    copy.isDefault = false;
  }
  manager_->deleteRule(copy);
}

QVariantList TextCleanupSettingsViewModel::remappings() const {
  QVariantList list;
  if (!manager_) return list;
  for (const WordRemapping& remapping : manager_->remappings()) {
    list.append(remappingMap(textCleanupQtext(remapping.id.uuidString()), remapping));
  }
  return list;
}

void TextCleanupSettingsViewModel::announceRemappings() {
  updateRemappingIds();
  // The rows of remappings that are gone show nothing; the others what is stored now.
  std::map<QString, QVariantMap> stored;
  if (manager_) {
    for (const WordRemapping& remapping : manager_->remappings()) {
      const QString id = textCleanupQtext(remapping.id.uuidString());
      if (remappingRows_.contains(id)) stored.emplace(id, remappingMap(id, remapping));
    }
  }
  for (auto& [id, row] : remappingRows_) {
    const auto found = stored.find(id);
    row->show(found == stored.end() ? QVariantMap() : std::move(found->second));
  }
  emit remappingsChanged();
}

QObject* TextCleanupSettingsViewModel::remappingRow(const QString& id) {
  RemappingRow*& row = remappingRows_[id];
  if (!row) {
    row = new RemappingRow(this);
    row->show(remapping(id));
  }
  return row;
}

void TextCleanupSettingsViewModel::updateRemappingIds() {
  QStringList ids;
  if (manager_) {
    for (const WordRemapping& remapping : manager_->remappings()) {
      ids.append(textCleanupQtext(remapping.id.uuidString()));
    }
  }
  if (ids == remappingIds_) return;
  remappingIds_ = ids;
  emit remappingIdsChanged();
}

QVariantMap TextCleanupSettingsViewModel::remapping(const QString& id) const {
  if (!manager_) return {};
  const WordRemapping* stored = storedWithId(manager_->remappings(), id);
  if (!stored) return {};
  return remappingMap(id, *stored);
}

void TextCleanupSettingsViewModel::addRemapping() {
  if (manager_) manager_->addRemapping("", "");
}

void TextCleanupSettingsViewModel::updateRemapping(const QString& id, bool isEnabled,
                                                   const QString& match,
                                                   const QString& replacement) {
  const auto wanted = rowId(id);
  if (!manager_ || !wanted) return;
  manager_->updateRemapping(
      WordRemapping{*wanted, isEnabled, match.toStdString(), replacement.toStdString()});
}

void TextCleanupSettingsViewModel::deleteRemapping(const QString& id) {
  const auto wanted = rowId(id);
  if (!manager_ || !wanted) return;
  WordRemapping remapping;
  remapping.id = *wanted;
  manager_->deleteRemapping(remapping);
}

QVariantList TextCleanupSettingsViewModel::snippets() const {
  QVariantList list;
  if (!manager_) return list;
  for (const Snippet& snippet : manager_->snippets()) {
    list.append(QVariantMap{
        {QStringLiteral("id"), textCleanupQtext(snippet.id.uuidString())},
        {QStringLiteral("isEnabled"), snippet.isEnabled},
        {QStringLiteral("trigger"), textCleanupQtext(snippet.trigger)},
        {QStringLiteral("expansion"), textCleanupQtext(snippet.expansion)},
        {QStringLiteral("preview"), textCleanupQtext(snippetPreview(snippet.expansion))},
    });
  }
  return list;
}

void TextCleanupSettingsViewModel::toggleSnippet(const QString& id) {
  const auto wanted = rowId(id);
  if (manager_ && wanted) manager_->toggleSnippet(snippetWithId(*wanted));
}

void TextCleanupSettingsViewModel::deleteSnippet(const QString& id) {
  const auto wanted = rowId(id);
  if (manager_ && wanted) manager_->deleteSnippet(snippetWithId(*wanted));
}

QVariantMap TextCleanupSettingsViewModel::editingSnippet() const {
  if (!editingSnippet_) return {};
  return {
      {QStringLiteral("id"), textCleanupQtext(editingSnippet_->id.uuidString())},
      {QStringLiteral("trigger"), textCleanupQtext(editingSnippet_->trigger)},
      {QStringLiteral("expansion"), textCleanupQtext(editingSnippet_->expansion)},
  };
}

void TextCleanupSettingsViewModel::beginNewSnippet() {
  editingSnippet_ = snippetWithId(platform::Uuid::random());
  emit editingSnippetChanged();
}

void TextCleanupSettingsViewModel::beginEditingSnippet(const QString& id) {
  if (!manager_) return;
  if (const Snippet* snippet = storedWithId(manager_->snippets(), id)) {
    editingSnippet_ = *snippet;
    emit editingSnippetChanged();
  }
}

bool TextCleanupSettingsViewModel::canSaveTrigger(const QString& trigger) {
  return isSaveableTrigger(trigger.toStdString());
}

void TextCleanupSettingsViewModel::saveEditedSnippet(const QString& trigger,
                                                     const QString& expansion) {
  if (!editingSnippet_ || !canSaveTrigger(trigger)) return;
  Snippet edited = *editingSnippet_;
  edited.trigger = trigger.toStdString();
  edited.expansion = expansion.toStdString();
  if (manager_) manager_->upsertSnippet(edited);
  writeTextSettingsNow(manager_, cloudSync_);
  closeSnippetEditor();
}

void TextCleanupSettingsViewModel::closeSnippetEditor() {
  if (!editingSnippet_) return;
  editingSnippet_.reset();
  emit editingSnippetChanged();
}

bool TextCleanupSettingsViewModel::syncEnabled() const {
  return cloudSync_ && cloudSync_->isEnabled();
}

void TextCleanupSettingsViewModel::setSyncEnabled(bool value) {
  if (cloudSync_) cloudSync_->setIsEnabled(value);
}

QString TextCleanupSettingsViewModel::syncFolder() const {
  if (!cloudSync_) return QString();
  const QString folder = QString::fromStdString(cloudSync_->folder().string());
  const QString home = QDir::homePath();
  if (folder == home) return QStringLiteral("~");
  if (folder.startsWith(home + QLatin1Char('/'))) return QLatin1Char('~') + folder.mid(home.size());
  return folder;
}

void TextCleanupSettingsViewModel::chooseSyncFolder() {
  if (!cloudSync_) return;
  chooseFolder(QStringLiteral("Choose the Sync Folder"),
               QString::fromStdString(cloudSync_->folder().string()),
               [page = QPointer(this)](const QString& folder) {
                 if (page) page->setSyncFolder(folder);
               });
}

void TextCleanupSettingsViewModel::setSyncFolder(const QString& folder) {
  if (cloudSync_ && !folder.isEmpty()) cloudSync_->setFolder(folder.toStdString());
}

}  // namespace sayl
