// The main window and the history in a process of their own, for a test that reads their
// accessible objects over the accessibility bus. The first argument names a descriptor to report
// on, the second what to show: a main-window scene ("idle", "recording", ...) or "history" (the
// list with two filters in force, and beside it an entry's page). Once every window is on screen
// it reports "ready".
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/history/history_container.h"
#include "app/history/transcription_entry.h"
#include "app/text/text_cleanup_manager.h"
#include "app/ui/history/history_services.h"
#include "app/ui/history/history_view_model.h"
#include "app/ui/main/testing/main_window_scene.h"
#include "app/ui/ui_types.h"
#include "platform/clock/virtual_clock.h"
#include "platform/desktop/testing/fake_pasteboard.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/event_limit.h"
#include "platform/testing/temporary_folder.h"

namespace {

constexpr double kHostNow = 1781647200;

std::shared_ptr<sayl::TranscriptionEntry> hostEntry(const char* text, double age, const char* mode,
                                                    bool starred) {
  sayl::TranscriptionEntryValues values;
  values.id = platform::Uuid::random();
  values.text = text;
  values.createdAt = sayl::dateFromSecondsSince1970(kHostNow - age);
  values.duration = 5;
  values.modelName = "model-a";
  values.modelProvider = "corvane";
  values.sourceMode = mode;
  values.isStarred = starred;
  values.language = "en";
  return std::make_shared<sayl::TranscriptionEntry>(std::move(values));
}

std::unique_ptr<QQuickItem> loadHistory(QQmlEngine& engine, sayl::HistoryViewModel& model) {
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/ui/history/HistoryView.qml")));
  std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
      {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(&model))}})));
  if (!view) std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
  return view;
}

// A window of its own around `view`, titled `title`.
std::unique_ptr<QQuickWindow> showInWindow(QQuickItem& view, const QString& title) {
  auto window = std::make_unique<QQuickWindow>();
  window->setTitle(title);
  window->resize(520, 680);
  view.setParentItem(window->contentItem());
  view.setSize(QSizeF(520, 680));
  window->show();
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int reportFd = -1;
  const std::string_view fdText(argv[1]);
  std::from_chars(fdText.data(), fdText.data() + fdText.size(), reportFd);
  const std::string_view what(argv[2]);
  QGuiApplication application(argc, argv);
  sayl::registerUiTypes();
  QQmlEngine engine;
  sayl::testing::MainWindowStage stage(engine);

  std::vector<std::unique_ptr<QQuickItem>> views;
  std::vector<std::unique_ptr<QQuickWindow>> windows;

  // Under the TMPDIR the test gives this process, which the test removes once it has stopped
  // the process by its pid.
  const platform::testing::TemporaryFolder scratch;
  platform::store::UserDefaults defaults(scratch / "defaults.json");
  sayl::TextCleanupManager cleanup(defaults);
  auto container = sayl::HistoryContainer::openInMemory();
  platform::desktop::testing::FakePasteboard pasteboard;
  platform::clock::VirtualClock clock;
  sayl::HistoryViewModel listModel;
  sayl::HistoryViewModel entryModel;

  if (what == "history") {
    container->mainContext().insert(hostEntry("a dictated line", 600, "dictation", false));
    container->mainContext().insert(hostEntry("a starred note", 1200, "note", true));
    container->mainContext().save();
    sayl::HistoryServices services;
    services.context = &container->mainContext();
    services.cleanup = &cleanup;
    services.pasteboard = &pasteboard;
    services.clock = &clock;
    services.now = [] { return sayl::dateFromSecondsSince1970(kHostNow); };
    services.zoneId = "UTC";
    services.localeId = "en_US";
    listModel.setServices(services);
    entryModel.setServices(services);
    views.push_back(loadHistory(engine, listModel));
    views.push_back(loadHistory(engine, entryModel));
    if (!views[0] || !views[1]) return 1;
    windows.push_back(showInWindow(*views[0], QStringLiteral("sayl-history")));
    windows.push_back(showInWindow(*views[1], QStringLiteral("sayl-history-entry")));
    listModel.setModeFilter(QStringLiteral("note"));
    listModel.setShowStarredOnly(true);
    entryModel.clickRow(0, false, false);
    entryModel.openSelection();
  } else if (const auto scene = sayl::testing::mainWindowSceneNamed(what)) {
    views.push_back(stage.loadView());
    if (!views[0]) return 1;
    windows.push_back(showInWindow(*views[0], QStringLiteral("sayl-main-window")));
    stage.enter(*scene);
  } else {
    std::fprintf(stderr, "nothing called %s to show\n", argv[2]);
    return 2;
  }

  const auto allExposed = [&] {
    for (const auto& window : windows) {
      if (!window->isExposed()) return false;
    }
    return true;
  };
  const auto giveUp = std::chrono::steady_clock::now() + platform::testing::eventLimit();
  while (!allExposed() && std::chrono::steady_clock::now() < giveUp) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  if (!allExposed()) std::fprintf(stderr, "Gave up waiting for the windows to be exposed\n");
  const std::string line = "ready\n";
  [[maybe_unused]] const auto written = write(reportFd, line.data(), line.size());
  return application.exec();
}
