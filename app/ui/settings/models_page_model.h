#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

namespace platform::store {
class UserDefaults;
}

namespace sayl {

class ModelManager;
class SettingsManager;

// The Models page over the model manager and the settings: the two model lists with each row's
// state, the page's own choices and the actions of the rows. Main thread.
class ModelsPageModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* modelManager READ modelManagerObject WRITE setModelManagerObject NOTIFY
                 servicesChanged)
  Q_PROPERTY(QObject* settings READ settingsObject WRITE setSettingsObject NOTIFY servicesChanged)
  Q_PROPERTY(QVariantList recommendedRows READ recommendedRows NOTIFY rowsChanged)
  Q_PROPERTY(QVariantList legacyRows READ legacyRows NOTIFY rowsChanged)
  Q_PROPERTY(bool hasDownloadedCohereModel READ hasDownloadedCohereModel NOTIFY rowsChanged)
  Q_PROPERTY(bool selectedIsLegacy READ selectedIsLegacy NOTIFY rowsChanged)
  Q_PROPERTY(bool showAllTranscriptionModels READ showAllTranscriptionModels WRITE
                 setShowAllTranscriptionModels NOTIFY showAllTranscriptionModelsChanged)
  Q_PROPERTY(bool typeAsYouSpeakEnabled READ typeAsYouSpeakEnabled WRITE setTypeAsYouSpeakEnabled
                 NOTIFY typeAsYouSpeakEnabledChanged)
  Q_PROPERTY(
      bool showFriendlyNames READ showFriendlyNames WRITE setShowFriendlyNames NOTIFY rowsChanged)
  Q_PROPERTY(QString maxModelLanguage READ maxModelLanguage WRITE setMaxModelLanguage NOTIFY
                 maxModelLanguageChanged)
  Q_PROPERTY(QVariantList languageOptions READ languageOptions CONSTANT)
  Q_PROPERTY(QString downloadError READ downloadError NOTIFY downloadErrorChanged)
  Q_PROPERTY(bool downloadFailed READ downloadFailed NOTIFY downloadErrorChanged)

 public:
  explicit ModelsPageModel(QObject* parent = nullptr);
  ~ModelsPageModel() override;

  QObject* modelManagerObject() const;
  void setModelManagerObject(QObject* manager);
  QObject* settingsObject() const;
  void setSettingsObject(QObject* settings);
  // The store "maxModelLanguage" lives in; the standard defaults unless set.
  void setDefaults(platform::store::UserDefaults& defaults) { defaults_ = &defaults; }

  QVariantList recommendedRows() const { return rows(false); }
  QVariantList legacyRows() const { return rows(true); }
  bool hasDownloadedCohereModel() const;
  bool selectedIsLegacy() const;
  bool showAllTranscriptionModels() const { return showAllTranscriptionModels_; }
  void setShowAllTranscriptionModels(bool show);
  bool typeAsYouSpeakEnabled() const;
  void setTypeAsYouSpeakEnabled(bool enabled);
  bool showFriendlyNames() const;
  void setShowFriendlyNames(bool show);
  QString maxModelLanguage() const;
  void setMaxModelLanguage(const QString& language);
  QVariantList languageOptions() const;
  QString downloadError() const;
  bool downloadFailed() const;

  // Each time the page shows: a selected legacy model opens the legacy list.
  Q_INVOKABLE void pageShown();
  Q_INVOKABLE void selectModel(const QString& name);
  // Download and delete run on their own; failures reach the user through the manager's
  // download error, so what they throw is dropped here.
  Q_INVOKABLE void downloadModel(const QString& name);
  Q_INVOKABLE void deleteModel(const QString& name);
  // The alert's OK and any other dismissal.
  Q_INVOKABLE void clearDownloadError();

 signals:
  void servicesChanged();
  void rowsChanged();
  void showAllTranscriptionModelsChanged();
  void typeAsYouSpeakEnabledChanged();
  void maxModelLanguageChanged();
  void downloadErrorChanged();

 private:
  QVariantList rows(bool legacy) const;
  platform::store::UserDefaults& defaults() const;

  QPointer<ModelManager> manager_;
  QPointer<SettingsManager> settings_;
  platform::store::UserDefaults* defaults_ = nullptr;
  bool showAllTranscriptionModels_ = false;
};

}  // namespace sayl
