// A new user's first run on the application's own service graph: the onboarding, drawn on a
// private X server, shows the permissions granted, the language question downloads the model
// from a loopback model hub with its progress and selects it, the hot key is moved to the left
// Alt key, and a dictation held on that key, spoken by espeak-ng into a private sound server,
// is pasted into a window of another process and kept in the history. Then the settings window
// records Ctrl+K from the keyboard and moves the indicator to the bottom, and the next dictation,
// held on Ctrl+K, shows the indicator there.
#include <linux/input-event-codes.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/dictation/appearance_manager.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/permissions_manager.h"
#include "app/dictation/updater_manager.h"
#include "app/history/history_manager.h"
#include "app/history/transcription_entry.h"
#include "app/settings/hot_key_json.h"
#include "app/settings/settings_manager.h"
#include "app/shell/app_dependencies.h"
#include "app/shell/standard_indicator.h"
#include "app/shell/testing/dictation_stage.h"
#include "app/text/hotkey_monitor.h"
#include "app/text/text_cleanup_manager.h"
#include "app/transcription/model_manager.h"
#include "app/ui/setup/setup_view_model.h"
#include "app/ui/setup/standard_setup_services.h"
#include "app/ui/ui_types.h"
#include "engine/asr/parakeet/testing/parakeet_model_copies.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace first_run_end_to_end_test {

namespace fs = std::filesystem;
using platform::desktop::testing::TestWindow;
using platform::testing::waitUntil;

const auto* const kEnvironment = platform::desktop::testing::useX11TestEnvironment(true);

constexpr const char* firstModel = "parakeet-ultra";
// The hot key the onboarding's Hotkey card moves to: Alt on the left, by its X key code.
const std::string leftAltCode = std::to_string(KEY_LEFTALT + 8);
// The hot key the settings' recorder takes next: Ctrl+K.
const std::string leftCtrlCode = std::to_string(KEY_LEFTCTRL + 8);
const std::string letterKCode = std::to_string(KEY_K + 8);

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

QQuickItem* findItem(QQuickItem* item, const QString& name) {
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

class FirstRunEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = testing::DictationStage::unavailable()) GTEST_SKIP() << *missing;
    ASSERT_TRUE(stage_.prepare());
    ASSERT_TRUE(stage_.writeSpeech());
    corvane::testing::publishParakeetTestModels(stage_.hub(), corvane::AsrModelVersion::ultra);
    throttleLargestFile();

    // A fresh user: nothing selected, the microphone not yet asked for.
    AppPlatform made = stage_.makePlatform();
    // The application's own indicator, so the dictation shows where the settings put it.
    useStandardIndicator(made);
    stage_.platform().microphone->setPermission(platform::desktop::RecordPermission::undetermined);
    ASSERT_TRUE(stage_.start(std::move(made)));
  }

  void TearDown() override {
    settingsView_.reset();
    view_.reset();
    setup_.reset();
  }

  // The largest file of the set arrives in slow pieces, so the progress is seen rising.
  void throttleLargestFile() {
    const fs::path folder =
        corvane::testing::parakeetTestModelFolder(corvane::AsrModelVersion::ultra);
    fs::path largest;
    std::uintmax_t largestSize = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file() && entry.file_size() > largestSize) {
        largestSize = entry.file_size();
        largest = entry.path();
      }
    }
    platform::net::testing::TestHttpResponse shape;
    shape.chunkBytes = std::max<std::size_t>(largestSize / 20, 1);
    shape.chunkDelay = std::chrono::milliseconds(100);
    stage_.hub().enqueueShaped(platform::net::testing::TestHub::resolveTarget(
                                   corvane::repoId(corvane::repo(corvane::AsrModelVersion::ultra)),
                                   "main", largest.lexically_relative(folder).generic_string()),
                               shape);
  }

  void showSetup() {
    registerUiTypes();
    setup_ = std::make_unique<SetupViewModel>();
    setup_->setServices(std::make_shared<StandardSetupServices>(StandardSetupServices::Services{
        .modelManager = stage_.app().modelManager(),
        .permissions = stage_.app().permissions(),
        .hotkeyMonitor = stage_.app().hotkeyMonitor(),
        .settings = stage_.app().settings(),
        .textCleanupManager = stage_.app().textCleanupManager(),
        .defaults = stage_.platform().defaults,
    }));
    QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/ui/setup/SetupView.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    QObject* created = component.createWithInitialProperties(
        {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(setup_.get()))}});
    view_.reset(qobject_cast<QQuickItem*>(created));
    ASSERT_NE(view_, nullptr);
    window_.resize(420, 770);
    view_->setParentItem(window_.contentItem());
    window_.show();
    QCoreApplication::processEvents();
  }

  // The settings window, reading the services from its context by the names the application
  // gives them.
  void showSettings() {
    auto* context = new QQmlContext(engine_.rootContext(), &engine_);
    const std::pair<const char*, QObject*> services[] = {
        {"settings", &stage_.app().settings()},
        {"hotkeyMonitor", &stage_.app().hotkeyMonitor()},
        {"modelManager", &stage_.app().modelManager()},
        {"permissions", &stage_.app().permissions()},
        {"appearanceManager", &stage_.app().appearanceManager()},
        {"historyManager", &stage_.app().historyManager()},
        {"dictationCoordinator", &stage_.app().dictationCoordinator()},
        {"textCleanupManager", &stage_.app().textCleanupManager()},
        {"updaterManager", &stage_.app().updaterManager()},
    };
    for (const auto& [name, service] : services) {
      context->setContextProperty(QString::fromLatin1(name), service);
    }
    QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/ui/settings/SettingsView.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    settingsView_.reset(qobject_cast<QQuickItem*>(component.create(context)));
    ASSERT_NE(settingsView_, nullptr);
    settingsWindow_.resize(580, 560);
    settingsView_->setParentItem(settingsWindow_.contentItem());
    settingsWindow_.show();
    QCoreApplication::processEvents();
  }
  void showSettingsTab(const char* tag) {
    settingsView_->setProperty("tab", QString::fromLatin1(tag));
    QCoreApplication::processEvents();
  }
  QQuickItem* settingsItem(const char* name) {
    return findItem(settingsWindow_.contentItem(), QString::fromLatin1(name));
  }

  // The recording indicator's window while it shows.
  static QWindow* shownIndicator() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (window->isVisible() && window->flags().testFlag(Qt::WindowTransparentForInput)) {
        return window;
      }
    }
    return nullptr;
  }

  QQuickItem* item(const char* name) {
    return findItem(window_.contentItem(), QString::fromLatin1(name));
  }
  QString text(const char* name) {
    QQuickItem* found = item(name);
    return found ? found->property("text").toString() : QString();
  }
  bool shown(const char* name) {
    QQuickItem* found = item(name);
    return found && found->isVisible();
  }
  void click(const char* name) {
    QQuickItem* button = item(name);
    ASSERT_NE(button, nullptr) << name;
    QMetaObject::invokeMethod(button, "clicked");
    QCoreApplication::processEvents();
  }

  std::vector<std::shared_ptr<TranscriptionEntry>> history() { return stage_.history(); }

  testing::DictationStage stage_;
  QQmlEngine engine_;
  QQuickWindow window_;
  std::unique_ptr<SetupViewModel> setup_;
  std::unique_ptr<QQuickItem> view_;
  QQuickWindow settingsWindow_;
  std::unique_ptr<QQuickItem> settingsView_;
};

TEST_F(FirstRunEndToEndTest, TheOnboardingDownloadsTheModelAndTheNewHotKeyDictates) {
  showSetup();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(text("finishButton"), QStringLiteral("Finish Later"));

  // Row 1 asks for the microphone, which a capture stream now opens for; the desktop's input
  // probes already allow rows 2 and 3.
  EXPECT_TRUE(shown("enable1"));
  stage_.platform().microphone->setPermission(platform::desktop::RecordPermission::granted);
  click("enable1");
  ASSERT_TRUE(waitUntil([&] { return !shown("enable1"); }));
  EXPECT_FALSE(shown("enable2"));
  EXPECT_FALSE(shown("enable3"));
  EXPECT_EQ(text("stepTitle4"), QStringLiteral("Download a transcription model"));

  click("enable4");
  click("answer1");
  std::set<std::string> titles;
  const QString friendlyName = QStringLiteral("Pro — Multilingual");
  ASSERT_TRUE(waitUntil([&] {
    titles.insert(text("stepTitle4").toStdString());
    return text("stepTitle4") == friendlyName;
  })) << text("stepTitle4").toStdString();
  EXPECT_TRUE(titles.contains("Preparing download…"));
  int percents = 0;
  for (const std::string& title : titles) percents += title.starts_with("Downloading… ") ? 1 : 0;
  EXPECT_GE(percents, 2) << "the progress was seen rising";
  EXPECT_EQ(stage_.app().modelManager().selectedModelName(), firstModel);
  EXPECT_EQ(text("finishButton"), QStringLiteral("Start Dictating"));

  // The Hotkey card: from the right Alt alone to the left one.
  ASSERT_TRUE(shown("hotkeyCard"));
  QQuickItem* sides = item("hotkeySidePicker");
  ASSERT_NE(sides, nullptr);
  QMetaObject::invokeMethod(sides, "choose", Q_ARG(QVariant, QVariant(0)));
  QCoreApplication::processEvents();
  EXPECT_EQ(stage_.app().settings().hotkey().displayString(), "Left Alt");
  click("finishButton");
  EXPECT_TRUE(stage_.platform().defaults.boolForKey("hasCompletedSetup"));

  TestWindow target;
  ASSERT_TRUE(stage_.holdKeys({leftAltCode}));
  ASSERT_TRUE(stage_.play(stage_.speech()));
  ASSERT_TRUE(stage_.releaseKeys());

  ASSERT_TRUE(waitUntil([&] { return history().size() == 1; }));
  EXPECT_EQ(history().front()->modelName(), firstModel);
  EXPECT_TRUE(waitUntil([&] { return !target.text().empty(); }));

  // The settings: the Hotkey tab's recorder takes Ctrl+K from the keyboard, and the General tab
  // moves the indicator to the bottom.
  showSettings();
  ASSERT_FALSE(HasFatalFailure());
  showSettingsTab("hotkey");
  QQuickItem* recorder = settingsItem("recorder");
  ASSERT_NE(recorder, nullptr);
  QMetaObject::invokeMethod(recorder, "clicked");
  ASSERT_TRUE(waitUntil([&] { return stage_.app().hotkeyMonitor().isCapturingHotkey(); }));
  for (const std::string& step :
       {"keydown " + leftCtrlCode, "key " + letterKCode, "keyup " + leftCtrlCode}) {
    ASSERT_TRUE(run("xdotool " + step)) << step;
    platform::testing::letEventsRunFor(std::chrono::milliseconds(150));
  }
  const HotKey ctrlK{KeyboardKey::k, Modifiers{{Modifier::Kind::control, Modifier::Side::either}}};
  ASSERT_TRUE(waitUntil([&] { return !stage_.app().hotkeyMonitor().isCapturingHotkey(); }));
  EXPECT_EQ(encodeHotKey(stage_.app().settings().hotkey()), encodeHotKey(ctrlK));
  showSettingsTab("general");
  QQuickItem* positions = settingsItem("overlayPosition");
  ASSERT_NE(positions, nullptr);
  QMetaObject::invokeMethod(positions, "choose", Q_ARG(QVariant, QVariant(1)));
  QCoreApplication::processEvents();
  EXPECT_EQ(stage_.app().settings().overlayPosition(), OverlayPosition::bottom);
  settingsWindow_.hide();
  target.focus();

  // The next dictation, held on Ctrl+K, shows the indicator in the screen's lower half.
  const std::string firstText = target.text();
  ASSERT_TRUE(stage_.holdKeys({leftCtrlCode, letterKCode}));
  ASSERT_TRUE(waitUntil([] { return shownIndicator() != nullptr; }));
  QWindow* indicator = shownIndicator();
  const QRect screen = indicator->screen()->availableGeometry();
  EXPECT_GT(indicator->geometry().center().y(), screen.center().y())
      << "the indicator's window is at y " << indicator->geometry().y() << " of "
      << screen.height();
  ASSERT_TRUE(stage_.play(stage_.speech()));
  ASSERT_TRUE(stage_.releaseKeys());

  ASSERT_TRUE(waitUntil([&] { return history().size() == 2; }));
  EXPECT_TRUE(waitUntil([&] { return target.text().size() > firstText.size(); })) << target.text();
}

TEST_F(FirstRunEndToEndTest, AMicrophoneTakenAwayWhileTheOnboardingIsOpenIsAskedForAgain) {
  stage_.platform().microphone->setPermission(platform::desktop::RecordPermission::granted);
  showSetup();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(waitUntil([&] { return !shown("enable1"); }));

  // Unplugged, the desktop no longer opens a capture stream: the sound server's event alone
  // brings the question back, without the page being opened again.
  stage_.platform().microphone->setPermission(platform::desktop::RecordPermission::denied);
  stage_.server().unloadModule(stage_.microphoneModule());
  EXPECT_TRUE(waitUntil([&] { return shown("enable1"); }));
}

}  // namespace first_run_end_to_end_test
}  // namespace sayl
