// The main window's keyboard and pointer rules, in QML on a view model over test doubles.
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

#include "app/ui/main/main_view_model.h"
#include "app/ui/main/testing/fake_main_view_services.h"
#include "app/ui/ui_types.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/clock/virtual_clock.h"
#include "platform/desktop/testing/fake_pasteboard.h"
#include "platform/testing/test_program_folders.h"

namespace sayl::main_view_shortcuts_test {

// Sets the services' state from QML and tells what the window asked of them.
class MainViewDriver final : public QObject {
  Q_OBJECT

 public:
  MainViewDriver()
      : model_(services_, pasteboard_, clock_, false, [] { return QDateTime::currentDateTime(); }) {
  }

  MainViewModel* model() { return &model_; }

  Q_INVOKABLE void reset() {
    settle();
    services_.update([](MainViewServicesState& s) {
      s = MainViewServicesState{};
      s.selectedModel = MainViewSelectedModel{"model-a", "Model A", true, true};
      s.hotkeyEnabled = true;
      s.hotkeyDisplay = "Right Alt";
    });
    model_.goBack();
    model_.clearError();
    services_.starts = services_.stops = services_.hotkeyCancels = services_.noteCancels = 0;
    services_.finished.clear();
  }
  // A stop left waiting ends with no note, as a real one ends by its recorder's and its
  // transcription's time limits; otherwise its coroutine would stay suspended past the program.
  Q_INVOKABLE void endPendingStop() {
    services_.stopAnswer.trySet(std::nullopt);
    settle();
    services_.stopAnswer = {};
  }
  Q_INVOKABLE void setReady(bool ready) {
    services_.update([ready](MainViewServicesState& s) { s.selectedModel->isDownloaded = ready; });
  }
  Q_INVOKABLE void setRecording(bool recording, bool hotkeySession) {
    services_.update([=](MainViewServicesState& s) {
      s.isRecording = recording;
      s.hotkeySessionActive = hotkeySession;
    });
  }
  // A hot-key dictation's start as the coordinator makes it: the recorder records before the
  // session is taken as begun.
  Q_INVOKABLE void startHotkeyDictation() {
    services_.update([](MainViewServicesState& s) { s.hotkeyStartInFlight = true; });
    setRecording(true, false);
    services_.update([](MainViewServicesState& s) {
      s.hotkeySessionActive = true;
      s.hotkeyStartInFlight = false;
    });
  }
  Q_INVOKABLE void setMeter(double level, double seconds) {
    services_.setMeter(static_cast<float>(level), seconds);
  }
  Q_INVOKABLE void setProcessing(bool processing) {
    services_.update([=](MainViewServicesState& s) { s.hasWork = processing; });
  }
  Q_INVOKABLE void setLoadingModel(bool loading) {
    services_.update([=](MainViewServicesState& s) { s.isLoadingModel = loading; });
  }
  // A note made in the window whose transcript is `text`.
  Q_INVOKABLE void showResult(const QString& text) {
    services_.stopAnswer = {};
    model_.startNote();
    settle();
    model_.stopNote();
    settle();
    services_.stopAnswer.trySet(NoteResult{text.toStdString(), 2, {}, std::nullopt});
    settle();
    services_.starts = services_.stops = 0;
  }
  // A note that cannot start, which raises the window's "Error" alert with `text`.
  Q_INVOKABLE void failStart(const QString& text) {
    services_.startError = text.toStdString();
    model_.startNote();
    settle();
    services_.startError.reset();
  }
  // An upgrade the model manager finished, which asks "Model Updated" with `message`.
  Q_INVOKABLE void completeUpgrade(const QString& message) {
    services_.update([&message](MainViewServicesState& s) {
      s.completedUpgradeMessage = message.toStdString();
    });
  }
  // The answers given to "Model Updated", each whether it deletes the old model.
  Q_INVOKABLE QVariantList upgradeAnswers() const {
    QVariantList answers;
    for (const bool deleteOld : services_.finished) answers.push_back(deleteOld);
    return answers;
  }
  Q_INVOKABLE void settle() { platform::async::testing::settle(); }
  Q_INVOKABLE int starts() const { return services_.starts; }
  Q_INVOKABLE int stops() const { return services_.stops; }
  Q_INVOKABLE int hotkeyCancels() const { return services_.hotkeyCancels; }
  Q_INVOKABLE int noteCancels() const { return services_.noteCancels; }

 private:
  testing::FakeMainViewServices services_;
  platform::desktop::testing::FakePasteboard pasteboard_;
  platform::clock::VirtualClock clock_;
  MainViewModel model_;
};

// The application object's part the main view calls.
class ApplicationStandIn final : public QObject {
  Q_OBJECT

 public:
  Q_INVOKABLE void openSettings() { ++settingsOpened_; }
  Q_INVOKABLE int settingsOpened() const { return settingsOpened_; }

 private:
  int settingsOpened_ = 0;
};

class Setup final : public QObject {
  Q_OBJECT

 public Q_SLOTS:
  void qmlEngineAvailable(QQmlEngine* engine) {
    registerUiTypes();
    driver_ = std::make_unique<MainViewDriver>();
    engine->rootContext()->setContextProperty(QStringLiteral("mainViewModel"), driver_->model());
    engine->rootContext()->setContextProperty(QStringLiteral("driver"), driver_.get());
    engine->rootContext()->setContextProperty(QStringLiteral("app"), &application_);
  }

 private:
  // Made before the test's application, which would otherwise leave a runtime folder behind.
  const platform::testing::TestProgramFolders folders_;
  std::unique_ptr<MainViewDriver> driver_;
  ApplicationStandIn application_;
};

}  // namespace sayl::main_view_shortcuts_test

QUICK_TEST_MAIN_WITH_SETUP(main_view_shortcuts, sayl::main_view_shortcuts_test::Setup)

#include "main_view_shortcuts_test.moc"
