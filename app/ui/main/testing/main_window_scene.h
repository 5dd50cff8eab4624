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
// finished text, a newer model on offer, and its two alerts: a note in which no speech was heard,
// and the question of what to do with the old model once the newer one is in use.
enum class MainWindowScene { idle, recording, finishedNote, upgradeBanner, noSpeech, modelUpdated };

// "idle", "recording", "finished-note", "upgrade-banner", "no-speech" or "model-updated"; none for
// any other name.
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
  // A note made in the window whose transcript is `transcript`.
  void finishNote(const char* transcript);

  struct Parts;
  QQmlEngine& engine_;
  std::unique_ptr<Parts> parts_;
};

}  // namespace sayl::testing
