#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <map>
#include <optional>

#include "app/text/snippet.h"

namespace sayl {

class CloudSettingsSync;
class RemappingRow;
class TextCleanupManager;
struct WordRemapping;

// The Text Cleanup settings page: the cleanup switches and spelling, the built-in and custom
// patterns, word remappings, snippets and their sync. Every rule lives in the text-cleanup
// manager and every action is one manager call, made at once; the page keeps only which snippet
// the editor is open for. Rows are identified by their rule's, remapping's or snippet's id; an
// id no longer stored changes nothing. Main thread only.
//
// QML makes it with no arguments and hands it the window's `textCleanupManager` and `cloudSync`
// (under names of their own, so a binding never reads the property it sets).
class TextCleanupSettingsViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(
      QObject* cleanupService READ managerObject WRITE setManagerObject NOTIFY servicesChanged)
  Q_PROPERTY(
      QObject* syncService READ cloudSyncObject WRITE setCloudSyncObject NOTIFY servicesChanged)
  Q_PROPERTY(bool isEnabled READ isEnabled WRITE setIsEnabled NOTIFY settingsChanged)
  Q_PROPERTY(bool autoCapitalize READ autoCapitalize WRITE setAutoCapitalize NOTIFY settingsChanged)
  Q_PROPERTY(bool restoreLoanwordAccents READ restoreLoanwordAccents WRITE setRestoreLoanwordAccents
                 NOTIFY settingsChanged)
  Q_PROPERTY(int spellingIndex READ spellingIndex NOTIFY settingsChanged)
  Q_PROPERTY(QVariantList spellingOptions READ spellingOptions CONSTANT)
  Q_PROPERTY(QString spellingCaption READ spellingCaption NOTIFY settingsChanged)
  Q_PROPERTY(QVariantList defaultPatterns READ defaultPatterns NOTIFY rulesChanged)
  Q_PROPERTY(QVariantList customPatterns READ customPatterns NOTIFY rulesChanged)
  Q_PROPERTY(QVariantList remappings READ remappings NOTIFY remappingsChanged)
  Q_PROPERTY(QStringList remappingIds READ remappingIds NOTIFY remappingIdsChanged)
  Q_PROPERTY(QVariantList snippets READ snippets NOTIFY snippetsChanged)
  Q_PROPERTY(bool syncEnabled READ syncEnabled WRITE setSyncEnabled NOTIFY settingsChanged)
  Q_PROPERTY(QString syncFolder READ syncFolder NOTIFY settingsChanged)
  Q_PROPERTY(QVariantMap editingSnippet READ editingSnippet NOTIFY editingSnippetChanged)
  Q_PROPERTY(bool isEditingSnippet READ isEditingSnippet NOTIFY editingSnippetChanged)

 public:
  explicit TextCleanupSettingsViewModel(QObject* parent = nullptr);

  // Binds the page (tests; QML goes through the properties).
  void setServices(TextCleanupManager* manager, CloudSettingsSync* cloudSync);

  QObject* managerObject() const;
  void setManagerObject(QObject* object);
  QObject* cloudSyncObject() const;
  void setCloudSyncObject(QObject* object);

  bool isEnabled() const;
  void setIsEnabled(bool value);
  bool autoCapitalize() const;
  void setAutoCapitalize(bool value);
  bool restoreLoanwordAccents() const;
  void setRestoreLoanwordAccents(bool value);
  // "Automatic", "British", "American", as the onboarding's spelling choice shows them too.
  static QVariantList spellingOptions();
  int spellingIndex() const;
  Q_INVOKABLE void chooseSpelling(int index);
  QString spellingCaption() const;

  // Each pattern: {id, text, isEnabled, caption}; the caption is "Disabled" for a built-in
  // pattern that is off, else empty.
  QVariantList defaultPatterns() const;
  QVariantList customPatterns() const;
  Q_INVOKABLE void togglePattern(const QString& id);
  Q_INVOKABLE void deletePattern(const QString& id);

  // Each remapping: {id, isEnabled, match, replacement}.
  QVariantList remappings() const;
  // The rows' identities, told only when a row comes or goes, so a keystroke in a row's field
  // never rebuilds the rows (and takes its focus away).
  QStringList remappingIds() const { return remappingIds_; }
  // The stored remapping of the row; empty when it is gone.
  Q_INVOKABLE QVariantMap remapping(const QString& id) const;
  // The row's remapping that tells of its own changes alone, for the row to bind to (a binding to
  // `remappings` would build every row's remapping for every row at each keystroke). Owned by the
  // page, kept as long as it.
  Q_INVOKABLE QObject* remappingRow(const QString& id);
  Q_INVOKABLE void addRemapping();
  // A row's write: the whole remapping as the row now holds it.
  Q_INVOKABLE void updateRemapping(const QString& id, bool isEnabled, const QString& match,
                                   const QString& replacement);
  Q_INVOKABLE void deleteRemapping(const QString& id);

  // Each snippet: {id, isEnabled, trigger, expansion, preview}.
  QVariantList snippets() const;
  Q_INVOKABLE void toggleSnippet(const QString& id);
  Q_INVOKABLE void deleteSnippet(const QString& id);

  // The snippet editor: opened for a new snippet or a stored one, closed by Cancel or Save.
  QVariantMap editingSnippet() const;
  bool isEditingSnippet() const { return editingSnippet_.has_value(); }
  Q_INVOKABLE void beginNewSnippet();
  Q_INVOKABLE void beginEditingSnippet(const QString& id);
  Q_INVOKABLE static bool canSaveTrigger(const QString& trigger);
  // Stores the edited snippet as typed (appended when new, replaced in place otherwise), written
  // to disk at once with its synced document, and closes the editor; nothing while the trigger
  // is blank.
  Q_INVOKABLE void saveEditedSnippet(const QString& trigger, const QString& expansion);
  Q_INVOKABLE void closeSnippetEditor();

  bool syncEnabled() const;
  void setSyncEnabled(bool value);
  // The folder the settings are shared through, the home folder written "~"; empty without sync.
  QString syncFolder() const;
  // Asks for another folder to share through; a folder chosen is taken at once.
  Q_INVOKABLE void chooseSyncFolder();
  // Shares through `folder` (an absolute local path) from now on.
  Q_INVOKABLE void setSyncFolder(const QString& folder);

 signals:
  void servicesChanged();
  void settingsChanged();
  void rulesChanged();
  void remappingsChanged();
  void remappingIdsChanged();
  void snippetsChanged();
  void editingSnippetChanged();

 private:
  void connectServices();
  QVariantList patternRows(bool builtIn) const;
  void announceRemappings();
  void updateRemappingIds();

  QPointer<TextCleanupManager> manager_;
  QPointer<CloudSettingsSync> cloudSync_;
  std::vector<QMetaObject::Connection> connections_;
  std::optional<Snippet> editingSnippet_;
  QStringList remappingIds_;
  std::map<QString, RemappingRow*> remappingRows_;
};

}  // namespace sayl
