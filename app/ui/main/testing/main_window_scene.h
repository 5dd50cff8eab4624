#pragma once

#include <memory>
#include <optional>
#include <string_view>

class QQmlEngine;
class QQuickItem;

namespace sayl {
class MainViewModel;
}

namespace sayl::testing {

class FakeMainViewServices;

// The moments of the main window a person looks at: waiting for a note, recording one, its
// finished text, and a newer model on offer.
enum class MainWindowScene { idle, recording, finishedNote, upgradeBanner };

// "idle", "recording", "finished-note" or "upgrade-banner"; none for any other name.
std::optional<MainWindowScene> mainWindowSceneNamed(std::string_view name);

// The main window's view over test doubles with a fixed "now", brought to one scene. Sets the
// engine's "mainViewModel" before it loads the view, so make it before anything else loads.
class MainWindowStage {
 public:
  explicit MainWindowStage(QQmlEngine& engine);
  ~MainWindowStage();
  MainWindowStage(const MainWindowStage&) = delete;
  MainWindowStage& operator=(const MainWindowStage&) = delete;

  // Sets the services and the view model to `scene`; call before or after the view shows.
  void enter(MainWindowScene scene);

  // The view ("MainView.qml"); null, with the errors on standard error, when it does not load.
  std::unique_ptr<QQuickItem> loadView();

  MainViewModel& model();
  FakeMainViewServices& services();

 private:
  struct Parts;
  QQmlEngine& engine_;
  std::unique_ptr<Parts> parts_;
};

}  // namespace sayl::testing
