#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>

#include "app/ui/setup/setup_rules.h"
#include "app/ui/setup/setup_services.h"
#include "platform/async/detached_task.h"

namespace sayl {

// The onboarding: four steps, each done as soon as its service says so, the language question
// that downloads and then selects the first model, four preference cards and the finish button.
// Keeps no state of its own: every value is read from the services when they change. Main
// thread only.
//
// QML makes it with no arguments and hands it the window's `modelManager`, `permissions` and
// `dictationCoordinator` (which holds the settings, the text rules and the hot-key monitor).
class SetupViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* modelManager READ modelManager WRITE setModelManager NOTIFY servicesChanged)
  Q_PROPERTY(QObject* permissions READ permissions WRITE setPermissions NOTIFY servicesChanged)
  Q_PROPERTY(QObject* coordinator READ coordinator WRITE setCoordinator NOTIFY servicesChanged)
  // One map per step: "number", "title", "done" and "downloading" (row 4's ring shows).
  Q_PROPERTY(QVariantList steps READ steps NOTIFY changed)
  Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY changed)
  Q_PROPERTY(int sheetHeight READ sheetHeight NOTIFY changed)
  Q_PROPERTY(bool showsHotkeyCard READ showsHotkeyCard NOTIFY changed)
  Q_PROPERTY(QStringList hotkeySideOptions READ hotkeySideOptionTexts NOTIFY changed)
  Q_PROPERTY(int hotkeySideIndex READ hotkeySideIndex NOTIFY changed)
  Q_PROPERTY(int spellingIndex READ spellingIndex NOTIFY changed)
  Q_PROPERTY(QString spellingCaption READ spellingCaption NOTIFY changed)
  Q_PROPERTY(int overlayIndex READ overlayIndex NOTIFY changed)
  Q_PROPERTY(bool showsTypeAsYouSpeakCard READ showsTypeAsYouSpeakCard NOTIFY changed)
  Q_PROPERTY(bool typeAsYouSpeakEnabled READ typeAsYouSpeakEnabled NOTIFY changed)
  Q_PROPERTY(QString finishLabel READ finishLabel NOTIFY changed)
  Q_PROPERTY(QString hotkeyLine READ hotkeyLine NOTIFY changed)
  Q_PROPERTY(bool downloadErrorPresented READ downloadErrorPresented WRITE setDownloadErrorPresented
                 NOTIFY changed)
  Q_PROPERTY(QString downloadFailureMessage READ downloadFailureMessage NOTIFY changed)

 public:
  explicit SetupViewModel(QObject* parent = nullptr);
  ~SetupViewModel() override;

  // Binds the model to its services (tests; QML goes through the window's services).
  void setServices(std::shared_ptr<SetupServices> services);

  QObject* modelManager() const { return modelManager_; }
  void setModelManager(QObject* modelManager);
  QObject* permissions() const { return permissions_; }
  void setPermissions(QObject* permissions);
  QObject* coordinator() const { return coordinator_; }
  void setCoordinator(QObject* coordinator);

  QVariantList steps() const;
  double downloadProgress() const { return state_.downloadProgress; }
  int sheetHeight() const { return liveModelSelected() ? 770 : 700; }
  bool showsHotkeyCard() const { return offersHotkeySide(state_.hotkey); }
  QStringList hotkeySideOptionTexts() const;
  // 0 left, 1 either, 2 right: the order of the options.
  int hotkeySideIndex() const;
  int spellingIndex() const { return static_cast<int>(state_.spellingVariant); }
  QString spellingCaption() const;
  int overlayIndex() const { return state_.overlayPosition == OverlayPosition::bottom ? 1 : 0; }
  bool showsTypeAsYouSpeakCard() const { return liveModelSelected(); }
  bool typeAsYouSpeakEnabled() const { return state_.typeAsYouSpeakEnabled; }
  QString finishLabel() const;
  // The header's first line: where holding the hot key dictates.
  QString hotkeyLine() const;
  bool downloadErrorPresented() const { return state_.downloadError.has_value(); }
  // Only false means anything: the alert went away, so the error is cleared.
  void setDownloadErrorPresented(bool presented);
  QString downloadFailureMessage() const;

  // The sheet appeared: the permissions are read again and the catalogue filled.
  Q_INVOKABLE void appear();
  Q_INVOKABLE void requestMicrophone();
  Q_INVOKABLE void enableAccessibility();
  Q_INVOKABLE void enableInputMonitoring();
  // 0 "Mainly English", 1 "Multiple languages", 2 "Multiple languages, live as you speak".
  Q_INVOKABLE void chooseModel(int answer);
  Q_INVOKABLE void setHotkeySide(int index);
  Q_INVOKABLE void setSpelling(int index);
  Q_INVOKABLE void setOverlay(int index);
  Q_INVOKABLE void setTypeAsYouSpeak(bool enabled);
  Q_INVOKABLE void finishSetup();
  Q_INVOKABLE void acknowledgeDownloadFailure();

  // The last download the language question started (tests await it).
  const std::optional<platform::async::DetachedTask<void>>& downloadTask() const {
    return downloadTask_;
  }

 signals:
  void servicesChanged();
  void changed();
  // The sheet is done and closes.
  void dismissRequested();
  // Linux has no settings pane to open: the view shows what the user can do instead.
  void privacyGuidanceRequested(const QString& guidance);

 private:
  void bindServices();
  void reload();
  bool liveModelSelected() const;
  void openPrivacySettings(std::string_view anchor);

  QPointer<QObject> modelManager_;
  QPointer<QObject> permissions_;
  QPointer<QObject> coordinator_;
  std::shared_ptr<SetupServices> services_;
  SetupServicesState state_;
  std::optional<platform::async::DetachedTask<void>> appearTask_;
  std::optional<platform::async::DetachedTask<void>> microphoneTask_;
  std::optional<platform::async::DetachedTask<void>> downloadTask_;
};

}  // namespace sayl
