#include "app/ui/main/testing/main_window_scene.h"

#include <QDateTime>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimeZone>

#include <cstdio>

#include "app/ui/main/main_view_model.h"
#include "app/ui/main/testing/fake_main_view_services.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/clock/virtual_clock.h"
#include "platform/desktop/testing/fake_pasteboard.h"

namespace sayl::testing {

namespace {

// Tuesday 2026-06-16 22:00 UTC, so a note's caption reads the same on every run.
QDateTime mainWindowSceneNow() {
  return QDateTime::fromSecsSinceEpoch(1781647200, QTimeZone::utc());
}

}  // namespace

struct MainWindowStage::Parts {
  FakeMainViewServices services;
  platform::desktop::testing::FakePasteboard pasteboard;
  platform::clock::VirtualClock clock;
  MainViewModel model{services, pasteboard, clock, false, &mainWindowSceneNow};
};

std::optional<MainWindowScene> mainWindowSceneNamed(std::string_view name) {
  if (name == "idle") return MainWindowScene::idle;
  if (name == "recording") return MainWindowScene::recording;
  if (name == "finished-note") return MainWindowScene::finishedNote;
  if (name == "upgrade-banner") return MainWindowScene::upgradeBanner;
  if (name == "no-speech") return MainWindowScene::noSpeech;
  if (name == "model-updated") return MainWindowScene::modelUpdated;
  return std::nullopt;
}

MainWindowStage::MainWindowStage(QQmlEngine& engine)
    : engine_(engine), parts_(std::make_unique<Parts>()) {
  parts_->services.cleanPrefix.clear();
  engine_.rootContext()->setContextProperty(QStringLiteral("mainViewModel"), &parts_->model);
}

MainWindowStage::~MainWindowStage() = default;

MainViewModel& MainWindowStage::model() { return parts_->model; }
FakeMainViewServices& MainWindowStage::services() { return parts_->services; }

void MainWindowStage::finishNote(const char* transcript) {
  FakeMainViewServices& services = parts_->services;
  MainViewModel& model = parts_->model;
  services.stopAnswer = {};
  model.startNote();
  platform::async::testing::settle();
  model.stopNote();
  platform::async::testing::settle();
  services.stopAnswer.trySet(NoteResult{transcript, 6.4, {}, std::nullopt});
}

void MainWindowStage::enter(MainWindowScene scene) {
  FakeMainViewServices& services = parts_->services;
  switch (scene) {
    case MainWindowScene::idle:
      break;
    case MainWindowScene::recording:
      services.update([](MainViewServicesState& s) { s.isRecording = true; });
      services.setMeter(0.2F, 4.3);
      break;
    case MainWindowScene::finishedNote:
      finishNote("The train leaves at nine, so pack the night before and leave the keys with Sam.");
      break;
    case MainWindowScene::noSpeech:
      finishNote("");
      break;
    case MainWindowScene::upgradeBanner:
      services.update([](MainViewServicesState& s) {
        s.availableUpgrade = MainViewUpgrade{"model-a", "model-b", "Model B"};
      });
      break;
    case MainWindowScene::modelUpdated:
      services.update([](MainViewServicesState& s) {
        s.completedUpgradeMessage =
            "You're now using Model B. Delete Model A to free 2.5 GB? You can re-download it any "
            "time from Legacy Models.";
      });
      break;
  }
  platform::async::testing::settle();
}

std::unique_ptr<QQuickItem> MainWindowStage::loadView() {
  QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/ui/main/MainView.qml")));
  std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(component.create()));
  if (!view) std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
  return view;
}

}  // namespace sayl::testing
