#include "app/shell/testing/settings_window_stage.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/dictation/installation_updater.h"
#include "app/shell/app_dependencies.h"
#include "app/shell/sayl_macos_app.h"
#include "app/shell/testing/app_dependencies_platform.h"
#include "app/text/text_cleanup_manager.h"
#include "app/transcription/corvane_engine.h"
#include "app/transcription/model_manager.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/testing/event_limit.h"
#include "platform/testing/scoped_environment.h"

namespace sayl::testing {

namespace {

// Runs the event loop until `condition` holds; says on stderr what never came when the event
// limit passes first.
template <typename Condition>
void runEventsUntil(Condition condition, const char* what) {
  const auto giveUp = std::chrono::steady_clock::now() + platform::testing::eventLimit();
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= giveUp) {
      std::fprintf(stderr, "Gave up waiting for %s\n", what);
      return;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

// The Max model's files in `modelsFolder`, as a finished download leaves them: its page then
// offers the model's language.
void placeMaxModel(const std::filesystem::path& modelsFolder) {
  const std::filesystem::path folder =
      corvaneEngineDirectory(modelsFolder, CorvaneEngine::of(CorvaneEngine::Kind::cohere));
  std::filesystem::create_directories(folder / "cohere_encoder.mlmodelc");
  std::filesystem::create_directories(folder / "cohere_decoder_cache_external_v2.mlmodelc");
  std::ofstream(folder / "vocab.json") << "{}";
}

}  // namespace

struct SettingsWindowStage::Parts {
  AppTestPlatform doubles;
  // HOME, which points into the doubles' folder while the stage lives.
  platform::testing::ScopedEnvironment home;
  std::unique_ptr<SaylMacOSApp> app;
};

SettingsWindowStage::SettingsWindowStage() : parts_(std::make_unique<Parts>()) {
  // Pages write folders under the home folder from "~": the stage's own folder stands in for
  // it, so no picture shows a temporary path that changes from run to run.
  parts_->home.set("HOME", parts_->doubles.root.path().string());
  // A returning user: the onboarding would otherwise open over everything.
  parts_->doubles.defaults.set("hasCompletedSetup", true);
  AppPlatform made = parts_->doubles.make(true);
  placeMaxModel(parts_->doubles.corvaneModelsDirectory());
  // The updater the application ships, so the pages show what a user sees of updates.
  platform::store::UserDefaults& defaults = parts_->doubles.defaults;
  // The package's copy, as the screenshots show it.
  made.makeUpdater = [&defaults] {
    return std::make_shared<InstallationUpdater>(defaults,
                                                 platform::files::InstallationKind::package);
  };
  parts_->app = std::make_unique<SaylMacOSApp>(std::move(made), [] { return true; });
  runEventsUntil([this] { return !parts_->app->deps().modelManager().isInitializing(); },
                 "the model manager to initialize");
  // A pattern of the user's own, which the Text page lists apart from the built-in ones.
  parts_->app->deps().textCleanupManager().addCustomRule(R"(\bbasically\b)");
}

SettingsWindowStage::~SettingsWindowStage() = default;

SaylMacOSApp& SettingsWindowStage::application() const { return *parts_->app; }

QQuickWindow* SettingsWindowStage::show(std::string_view tag) {
  parts_->app->openSettings();
  auto* window = qobject_cast<QQuickWindow*>(
      parts_->app->window(QString::fromUtf8(SaylMacOSApp::settingsWindowID)));
  if (!window) {
    std::fprintf(stderr, "The settings window did not open\n");
    return nullptr;
  }
  auto* content = window->findChild<QObject*>(QStringLiteral("content"));
  auto* view = content ? content->property("item").value<QQuickItem*>() : nullptr;
  if (!view) {
    std::fprintf(stderr, "The settings window shows no view\n");
    return nullptr;
  }
  view->setProperty("tab", QString::fromUtf8(tag.data(), static_cast<qsizetype>(tag.size())));
  runEventsUntil([window] { return window->isExposed(); }, "the settings window to be exposed");
  // The page's task on appearing runs on this thread: it has gone as far as it can once nothing
  // is queued here any more.
  platform::async::testing::settle();
  return window;
}

}  // namespace sayl::testing
