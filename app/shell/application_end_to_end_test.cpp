// The whole application as a user meets it: the application value with its windows, status-area
// menu and start-up task, on a private X server with a window manager, a private sound server with
// a microphone that hears what plays into its sink (or none), the speech side the application
// ships with the tiny Parakeet set and the real Silero detector, and the updater the application
// ships. A second launch is the real `sayl` executable started beside it.
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/installation_updater.h"
#include "app/dictation/permissions_manager.h"
#include "app/dictation/sound_server_microphone.h"
#include "app/dictation/updater_manager.h"
#include "app/history/history_container.h"
#include "app/history/history_context.h"
#include "app/history/history_manager.h"
#include "app/history/transcription_entry.h"
#include "app/recording/recording_controller.h"
#include "app/shell/app_dependencies.h"
#include "app/shell/menu_bar_menu.h"
#include "app/shell/sayl_macos_app.h"
#include "app/shell/single_instance.h"
#include "app/shell/standard_indicator.h"
#include "app/shell/testing/app_dependencies_platform.h"
#include "app/shell/testing/client_stacking.h"
#include "app/shell/testing/dictation_stage.h"
#include "app/shell/testing/end_to_end_platform.h"
#include "app/text/hotkey_monitor.h"
#include "app/transcription/model_manager.h"
#include "app/ui/motion/ambient_clock.h"
#include "app/ui/motion/user_activity.h"
#include "app/ui/settings/diagnostics/diagnostics_view_model.h"
#include "app/ui/visualizer/keyboard_diagnostics.h"
#include "app/ui/visualizer/level_display_item.h"
#include "engine/asr/parakeet/testing/parakeet_model_copies.h"
#include "engine/foundation/testing/silero_model_files.h"
#include "engine/models/model_registry.h"
#include "platform/audio/audio_file.h"
#include "platform/audio/testing/pulse_test_server.h"
#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/window_manager.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_record.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/another_user.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/tied_qprocess.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace application_end_to_end_test {

namespace fs = std::filesystem;
using platform::audio::testing::PulseTestServer;
using platform::testing::letEventsRunFor;
using platform::testing::waitUntil;

// A private X server and session bus, with a QApplication: the application's dialogs, menus and
// status-area icon are widgets.
const auto* const kEnvironment = platform::desktop::testing::useX11TestEnvironment(true, true);

constexpr const char* dictationModel = "parakeet-tdt-0.6b-v2";
constexpr std::uint32_t sampleRate = testing::kSpeechSampleRate;
// The peak of a quiet room's noise, about -60 dB.
constexpr double kRoomNoiseAmplitude = 0.001;
// The default hot key, right Alt held alone, by its X key code.
const std::string hotKeyCode = std::to_string(KEY_RIGHTALT + 8);

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

using testing::writeSamples;

QQuickItem* findItem(QQuickItem* item, const QString& name) {
  if (item == nullptr) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

// The meter frames the level display `name` of `window` has counted of the recording it shows.
int countedMeterFrames(QQuickWindow* window, const char* name) {
  if (window == nullptr) return 0;
  const auto* display =
      qobject_cast<LevelDisplayItem*>(findItem(window->contentItem(), QString::fromLatin1(name)));
  return display == nullptr ? 0 : display->engine().levelStats().samples;
}

// The settings window's view: the item that knows which tab shows.
QQuickItem* settingsTabs(QQuickItem* item) {
  if (item == nullptr) return nullptr;
  if (item->property("tab").isValid()) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = settingsTabs(child)) return found;
  }
  return nullptr;
}

// The texts the visible items of `item` show.
void collectTexts(QQuickItem* item, std::set<std::string>& texts) {
  if (item == nullptr || !item->isVisible()) return;
  const QVariant text = item->property("text");
  if (text.isValid() && !text.toString().isEmpty()) texts.insert(text.toString().toStdString());
  for (QQuickItem* child : item->childItems()) collectTexts(child, texts);
}

// How many ambient clocks among the objects of `window` tick: each tick draws the window anew.
int runningClocks(QQuickWindow* window) {
  int running = 0;
  for (const AmbientClock* clock : window->findChildren<AmbientClock*>()) {
    if (clock->running()) ++running;
  }
  return running;
}

// The frames a window draws, counted on its render thread.
class FrameCount {
 public:
  explicit FrameCount(QQuickWindow& window)
      : connection_(QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window, [this] { ++frames_; },
            Qt::DirectConnection)) {}
  ~FrameCount() { QObject::disconnect(connection_); }
  FrameCount(const FrameCount&) = delete;
  FrameCount& operator=(const FrameCount&) = delete;

  int frames() const { return frames_.load(); }

 private:
  std::atomic<int> frames_{0};
  QMetaObject::Connection connection_;
};

// Waits until `window` has drawn everything asked of it so far. A frame synchronised before the
// asking may still be on its way to the screen; the first frame synchronised after it comes last.
::testing::AssertionResult drawnUpToNow(QQuickWindow& window) {
  struct Progress {
    std::atomic<bool> synchronised{false};
    std::atomic<bool> drawn{false};
  };
  // Shared with the render thread, which may still be in a handler when the wait is over.
  auto progress = std::make_shared<Progress>();
  const auto synchronising = QObject::connect(
      &window, &QQuickWindow::beforeSynchronizing, &window,
      [progress] { progress->synchronised = true; }, Qt::DirectConnection);
  const auto swapped = QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window,
      [progress] {
        if (progress->synchronised) progress->drawn = true;
      },
      Qt::DirectConnection);
  window.update();
  auto result = waitUntil([&] { return progress->drawn.load(); }, "the window's next frame");
  QObject::disconnect(synchronising);
  QObject::disconnect(swapped);
  return result;
}

std::vector<std::string> linesOf(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A real click in the middle of `item`, through its window.
void click(QQuickItem* item) {
  ASSERT_NE(item, nullptr);
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
}

struct Desktop {
  bool soundServer = true;
  bool microphone = true;
  // The microphone hears a room's noise all the while, as a real one does.
  bool noisyRoom = false;
  bool modelDownloaded = true;
  bool setupFinished = true;
};

class ApplicationEndToEndTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (keyHeld_) run("xdotool keyup " + hotKeyCode);
    // A dictation or note the case started is transcribed and delivered before the application
    // goes: a case that ended at the release of its key would tear the application down under
    // work still running, and the next case would meet what that work left.
    if (app_) {
      EXPECT_TRUE(waitUntil([&] { return testing::workIsOver(deps()); },
                            "the work the case started to end"));
    }
    if (HasFailure()) testing::printCapturedLog(log_);
    app_.reset();
    instance_.reset();
    server_.reset();
    windowManager_.reset();
  }

  // The desktop and the sound server, then the application, launched as `sayl` launches it.
  void launch(const Desktop& setup) {
    if (!PulseTestServer::available()) GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(corvane::testing::sileroModelExists())
        << corvane::testing::sileroModelMissingReason();
    // A home of the case's own, for the window manager, the application and its second launch:
    // what an earlier case's file dialog or window manager kept in a home is not this case's.
    const fs::path home = folder_ / "home";
    fs::create_directories(home);
    environment_.set("HOME", home.string());
    environment_.set("XDG_DATA_HOME", (folder_ / "share").string());
    windowManager_ = std::make_unique<platform::desktop::testing::WindowManager>();

    if (setup.soundServer) {
      server_.emplace();
      // The settings' own connection to the sound server finds it as the application would.
      server_->exportAddress();
      testing::loadSpeechSink(*server_);
      if (setup.microphone) {
        microphoneModule_ =
            testing::plugSpeechMicrophone(*server_, setup.noisyRoom ? kRoomNoiseAmplitude : 0);
      }
    } else {
      environment_.set("PULSE_SERVER", unservedSoundServer());
    }

    corvane::ModelRegistry::setBaseURL(hub_.baseURL());
    testing::placeSileroModel(platform_.corvaneModelsDirectory());
    if (setup.modelDownloaded) {
      corvane::testing::copyParakeetTestModels(corvane::AsrModelVersion::v2,
                                               platform_.corvaneModelsDirectory(), dictationModel);
      platform_.defaults.set(ModelManager::selectedModelNameKey, std::string(dictationModel));
    }
    platform_.defaults.set("hasCompletedSetup", setup.setupFinished);

    AppPlatform made = testing::makeEndToEndPlatform(
        platform_, setup.soundServer ? server_->address() : unservedSoundServer(),
        hub_.baseURL() + "/");
    // What the application itself ships in place of the test platform's doubles: the microphone
    // as the sound server lists it, the package manager's updater, the recent dictations switch.
    made.microphonePermission = std::make_unique<SoundServerMicrophonePermission>(*made.audio);
    platform::store::UserDefaults& defaults = platform_.defaults;
    made.makeUpdater = [&defaults] {
      return std::make_shared<InstallationUpdater>(defaults,
                                                   platform::files::runningInstallation().kind);
    };
    made.recentDictationsEnabled = [&defaults] {
      return defaults.boolForKey("keepRecentDictations");
    };
    useStandardIndicator(made);

    instance_ = std::make_unique<SingleInstance>(SingleInstance::defaultFolders());
    ASSERT_TRUE(instance_->acquire());
    app_ = std::make_unique<SaylMacOSApp>(std::move(made));
    app_->answerLaunchesOf(*instance_);
    ASSERT_TRUE(
        waitUntil([&] { return app_->startupTask() && app_->startupTask()->isFinished(); }));
    ASSERT_TRUE(waitUntil([&] { return deps().hotkeyMonitor().isTapActive(); }));
  }

  AppDependencies& deps() { return app_->deps(); }

  // A sound server's address at which nothing listens.
  std::string unservedSoundServer() const {
    return "unix:" + (folder_ / "no-sound-server").string();
  }

  // Launches the real `sayl` again, as from the launcher, and waits until it has handed over to
  // the running application and ended; what it logged goes into `said`, for the messages of the
  // checks after it.
  static ::testing::AssertionResult launchAgain(std::string& said) {
    QProcess launch;
    platform::testing::tieToTest(launch);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SAYL_LOG_STDERR"), QStringLiteral("1"));
    launch.setProcessEnvironment(environment);
    launch.start(QStringLiteral(SAYL_EXECUTABLE), {});
    ::testing::AssertionResult ended =
        waitUntil([&] { return launch.state() == QProcess::NotRunning; }, "the second launch");
    said = launch.readAllStandardError().toStdString();
    if (!ended) return ended << "; it said: " << said;
    if (launch.exitCode() != 0) {
      return ::testing::AssertionFailure()
             << "the second launch ended with " << launch.exitCode() << ": " << said;
    }
    return ::testing::AssertionSuccess();
  }

  // The application's windows on screen, by object name; the indicator is not among them.
  static std::set<std::string> shownWindows() {
    std::set<std::string> shown;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      const bool indicator = window->flags().testFlag(Qt::WindowTransparentForInput);
      const Qt::WindowType type = window->type();
      if (!window->isVisible() || indicator || (type != Qt::Window && type != Qt::Dialog)) {
        continue;
      }
      shown.insert(window->objectName().isEmpty() ? window->metaObject()->className()
                                                  : window->objectName().toStdString());
    }
    return shown;
  }

  QQuickWindow* mainWindow() { return qobject_cast<QQuickWindow*>(app_->mainWindow()); }
  QQuickItem* mainItem(const char* name) {
    return findItem(mainWindow()->contentItem(), QString::fromLatin1(name));
  }

  // The recording indicator's window while it shows.
  static QQuickWindow* shownIndicator() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (window->isVisible() && window->flags().testFlag(Qt::WindowTransparentForInput)) {
        return qobject_cast<QQuickWindow*>(window);
      }
    }
    return nullptr;
  }
  static std::set<std::string> indicatorTexts() {
    std::set<std::string> texts;
    if (QQuickWindow* indicator = shownIndicator()) collectTexts(indicator->contentItem(), texts);
    return texts;
  }

  // A spoken sentence the speech detector hears, in which the tiny models find no word.
  fs::path sentenceWithoutWords() {
    const fs::path sentence = folder_.path() / "sentence.wav";
    EXPECT_TRUE(testing::writeSpokenSentence(folder_.path(), sentence));
    return sentence;
  }

  // As in the dictation's own end-to-end test: half a second beyond full scale after the
  // sentence is a word the tiny models' joint reads.
  fs::path spokenSentence() {
    const fs::path speech = folder_.path() / "speech.wav";
    EXPECT_TRUE(testing::writeTinyModelSpeech(folder_.path(), speech));
    return speech;
  }

  // A room without speech: faint noise, not the digital silence of a dead microphone.
  fs::path roomNoise() {
    const fs::path file = folder_.path() / "room.wav";
    std::vector<float> samples(3 * sampleRate);
    std::uint32_t state = 12345;
    for (float& sample : samples) {
      state = state * 1664525u + 1013904223u;
      sample = (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 2 * kRoomNoiseAmplitude;
    }
    writeSamples(file, samples);
    return file;
  }

  // Plays `file` into the sink while this thread serves the application's events.
  void play(const fs::path& file) {
    ASSERT_TRUE(testing::playInto(*server_, file, testing::kSpeechSink));
  }

  void holdHotKey() {
    ASSERT_TRUE(run("xdotool keydown " + hotKeyCode));
    keyHeld_ = true;
  }
  void releaseHotKey() {
    ASSERT_TRUE(run("xdotool keyup " + hotKeyCode));
    keyHeld_ = false;
  }

  std::vector<std::shared_ptr<TranscriptionEntry>> history() {
    return deps().modelContainer().mainContext().fetchAll();
  }

  // The main window shown and holding the keyboard, so its shortcuts answer.
  void focusMainWindow() {
    QQuickWindow* window = mainWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }, "the main window to show"));
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == window; },
                          "the main window to take the keyboard"));
  }
  void pressShortcut(Qt::Key key) { QTest::keyClick(mainWindow(), key, Qt::ControlModifier); }
  // How many pages lie on the main window's stage: 1 is the stage itself.
  int pageDepth() { return mainItem("pages")->property("depth").toInt(); }

  // Log lines in another platform's words: this desktop has no Option or Command key, no
  // AppleScript, no Finder, and a missing microphone is no refused access.
  std::vector<std::string> foreignWordsLogged() const {
    static const char* const words[] = {"AppleScript",    "option-", "command-", "Option key",
                                        "Command",        "Cmd+",    "Finder",   "macOS",
                                        " Mac",           "Dock",    "Keychain", "access denied",
                                        "System Settings"};
    std::vector<std::string> found;
    for (const auto& record : log_.records()) {
      for (const char* word : words) {
        if (record.message.find(word) != std::string::npos) found.push_back(record.message);
      }
    }
    return found;
  }

  platform::log::ScopedCaptureSink log_;
  platform::testing::TemporaryFolder folder_;
  platform::testing::ScopedEnvironment environment_;
  testing::AppTestPlatform platform_;
  platform::net::testing::TestHub hub_;
  std::unique_ptr<platform::desktop::testing::WindowManager> windowManager_;
  std::optional<PulseTestServer> server_;
  std::uint32_t microphoneModule_ = 0;
  std::unique_ptr<SingleInstance> instance_;
  std::unique_ptr<SaylMacOSApp> app_;
  bool keyHeld_ = false;
};

// Nothing tested that the onboarding opens at first launch, and it once broke unnoticed.
TEST_F(ApplicationEndToEndTest, FirstLaunchOpensTheOnboardingOverTheMainWindow) {
  launch({.modelDownloaded = false, .setupFinished = false});
  ASSERT_FALSE(HasFatalFailure());

  ASSERT_TRUE(waitUntil([] { return shownWindows().contains("setupSheet"); }))
      << "shown: " << shownWindows().size();
  EXPECT_TRUE(shownWindows().contains("main"));
  // A microphone is there, so its step is done; the model's is not.
  QWindow* sheet = nullptr;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->objectName() == "setupSheet") sheet = window;
  }
  ASSERT_NE(sheet, nullptr);
  const auto step = [&](const char* name) {
    return findItem(qobject_cast<QQuickWindow*>(sheet)->contentItem(), QString::fromLatin1(name));
  };
  ASSERT_TRUE(waitUntil([&] { return step("enable1") && step("enable4"); }));
  EXPECT_TRUE(waitUntil([&] { return !step("enable1")->isVisible(); }));
  EXPECT_TRUE(step("enable4")->isVisible());
}

// The note page's Share menu saves through the application's one save dialog; cancelled, it is
// gone. A second launch then shows the main window, restored, and none of the windows the user
// closed; nothing modal is left to swallow the main window's clicks.
TEST_F(ApplicationEndToEndTest, ASecondLaunchShowsTheMainWindowAndNothingElse) {
  launch({});
  ASSERT_FALSE(HasFatalFailure());
  const fs::path speech = spokenSentence();
  ASSERT_TRUE(waitUntil([&] { return shownWindows() == std::set<std::string>{"main"}; }));

  // A note, through the main window's own controls and services.
  QQuickItem* orb = mainItem("orbButton");
  ASSERT_TRUE(waitUntil([&] { return orb->isVisible() && orb->opacity() == 1; }));
  click(orb);
  ASSERT_TRUE(waitUntil([&] { return deps().recordingController().isRecording(); }));
  play(speech);
  QQuickItem* stop = mainItem("stopButton");
  ASSERT_TRUE(waitUntil([&] { return stop->isVisible(); }));
  click(stop);
  QQuickItem* transcript = mainItem("transcriptText");
  ASSERT_TRUE(waitUntil([&] {
    return transcript->isVisible() && !transcript->property("text").toString().isEmpty();
  }));
  ASSERT_TRUE(waitUntil([&] { return history().size() == 1; }));
  EXPECT_EQ(history().front()->sourceMode(), "note");
  EXPECT_FALSE(history().front()->text().empty());

  // The Share menu opens wholly above its pill and inside the window.
  QQuickItem* pill = mainItem("resultBar");
  ASSERT_NE(pill, nullptr);
  ASSERT_TRUE(waitUntil([&] { return pill->isVisible() && pill->opacity() == 1; }));
  click(mainItem("shareButton"));
  QObject* menu = mainWindow()->findChild<QObject*>(QStringLiteral("shareMenu"));
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
  auto* drawn = menu->property("contentItem").value<QQuickItem*>()->parentItem();
  const QRectF box = drawn->mapRectToScene(QRectF(0, 0, drawn->width(), drawn->height()));
  const QRectF pillBox = pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height()));
  EXPECT_LE(box.bottom(), pillBox.top()) << "the menu reaches into its pill";
  EXPECT_TRUE(QRectF(QPointF(), mainWindow()->contentItem()->size()).contains(box));
  QMetaObject::invokeMethod(menu, "close");
  ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));

  // Share, Save as Text File…, Cancel: the dialog belongs to the main window.
  QObject* saveItem = mainWindow()->findChild<QObject*>(QStringLiteral("saveAsTextFile"));
  ASSERT_NE(saveItem, nullptr);
  QMetaObject::invokeMethod(saveItem, "triggered");
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->isVisible();
  }));
  ASSERT_NE(dialog->windowHandle(), nullptr);
  EXPECT_EQ(dialog->windowHandle()->transientParent(), mainWindow());
  const QPointer<QFileDialog> answered(dialog);
  dialog->reject();
  ASSERT_TRUE(waitUntil([&] { return answered.isNull(); })) << "the dialog stayed";

  // Settings opened and closed, the main window minimised.
  app_->openSettings();
  ASSERT_TRUE(waitUntil([&] { return shownWindows().contains("Settings"); }));
  app_->window(QStringLiteral("settings"))->close();
  mainWindow()->showMinimized();
  ASSERT_TRUE(
      waitUntil([&] { return mainWindow()->windowStates().testFlag(Qt::WindowMinimized); }));

  std::string said;
  ASSERT_TRUE(launchAgain(said));

  ASSERT_TRUE(waitUntil([&] { return !mainWindow()->windowStates().testFlag(Qt::WindowMinimized); },
                        "the main window to be restored"))
      << said;
  EXPECT_EQ(shownWindows(), std::set<std::string>{"main"});
  EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The real `sayl` started on its own, on no display of the test's, with its home, caches and
// temporary folder in `folder` and no runtime folder unless a case gives one.
QProcessEnvironment standaloneEnvironment(const fs::path& folder) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  const auto set = [&environment](const char* name, const fs::path& value) {
    environment.insert(QString::fromUtf8(name), QString::fromStdString(value.string()));
  };
  set("TMPDIR", folder / "tmp");
  set("HOME", folder / "home");
  set("XDG_DATA_HOME", folder / "home" / "share");
  set("XDG_CONFIG_HOME", folder / "home" / "config");
  set("XDG_CACHE_HOME", folder / "home" / "cache");
  environment.insert(QStringLiteral("SAYL_LOG_STDERR"), QStringLiteral("1"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return environment;
}

struct StandaloneStart {
  bool running = false;  // when its start-up had ended
  int exitCode = 0;      // of a program that ended instead
  std::string log;
};

// Starts `sayl` with `environment` and waits until its start-up task's last step says the
// prewarm had nothing to load, or until it ends; then stops it. `inChild`, when given, runs in the
// started process before the program does.
StandaloneStart startAlone(const QProcessEnvironment& environment,
                           const std::function<void()>& inChild = {}) {
  QProcess sayl;
  platform::testing::tieToTest(sayl);
  if (inChild) {
    sayl.setChildProcessModifier([test = ::getpid(), inChild] {
      platform::testing::tieToTest(test);
      inChild();
    });
  }
  sayl.setProcessEnvironment(environment);
  StandaloneStart start;
  QObject::connect(&sayl, &QProcess::readyReadStandardError,
                   [&] { start.log += sayl.readAllStandardError().toStdString(); });
  sayl.start(QStringLiteral(SAYL_EXECUTABLE), {});
  EXPECT_TRUE(waitUntil(
      [&] {
        return sayl.state() == QProcess::NotRunning ||
               start.log.find("Prewarm skipped") != std::string::npos;
      },
      "Sayl's start-up"));
  start.running = sayl.state() == QProcess::Running;
  if (start.running) sayl.kill();
  sayl.waitForFinished();
  start.log += sayl.readAllStandardError().toStdString();
  start.exitCode = sayl.exitCode();
  return start;
}

bool logHas(const StandaloneStart& start, const std::string& line) {
  return start.log.find(line) != std::string::npos;
}

// Under su, ssh or cron there is no runtime folder, and another local user made the folder Sayl
// takes in the temporary folder first: the real `sayl` starts all the same, with its lock in the
// user's cache, and its log says what it refused and where the lock is instead.
TEST_F(ApplicationEndToEndTest, ALaunchWhoseInstanceFolderAnotherUserMadeStartsAndSaysSo) {
  if (!platform::testing::canActAsAnotherUser()) GTEST_SKIP() << "only root can give folders away";
  const fs::path temporary = folder_ / "tmp";
  const fs::path taken = temporary / ("sayl-" + std::to_string(::geteuid()));
  platform::testing::makeAnotherUsersFolder(taken);

  const StandaloneStart start = startAlone(standaloneEnvironment(folder_.path()));
  EXPECT_TRUE(start.running) << start.log;
  EXPECT_TRUE(
      logHas(start, "Cannot use the private folder " + taken.string() + ": owned by another user"))
      << start.log;
  EXPECT_TRUE(logHas(start, "The instance lock is in " +
                                (folder_ / "home" / "cache" / "sayl" / "tmp").string() +
                                "; another launch hands over to this one"))
      << start.log;
  EXPECT_EQ(fs::status(taken).permissions(), fs::perms::owner_all) << "the folder was changed";
}

// What the session's runtime folder is, or what stands at "sayl" in it.
enum class RuntimeForm {
  anotherUsersFolder,
  link,
  fifo,
  file,
  sharedFolder,
  oursAnotherUsers,
  oursALink,
  oursAFifo,
  oursAFile,
  oursWidened,
};

struct RuntimeCase {
  const char* name;
  RuntimeForm form;
  // Whose refusal the log gives: the runtime folder's, or that of ours in it; and why.
  bool ours;
  const char* refusal;
};

void PrintTo(const RuntimeCase& runtimeCase, std::ostream* out) { *out << runtimeCase.name; }

class UnusableRuntimeFolderTest : public ApplicationEndToEndTest,
                                  public ::testing::WithParamInterface<RuntimeCase> {
 protected:
  fs::path runtime() const { return folder_ / "runtime"; }
  fs::path shared() const { return folder_ / "tmp" / ("sayl-" + std::to_string(::geteuid())); }

  // Puts the case's form in place; false when this user cannot make it.
  bool place() {
    const RuntimeForm form = GetParam().form;
    fs::create_directories(folder_ / "tmp");
    if (form == RuntimeForm::anotherUsersFolder || form == RuntimeForm::oursAnotherUsers) {
      if (!platform::testing::canActAsAnotherUser()) return false;
    }
    const fs::path at = GetParam().ours ? runtime() / "sayl" : runtime();
    if (GetParam().ours) {
      fs::create_directory(runtime());
      fs::permissions(runtime(), fs::perms::owner_all);
    }
    switch (form) {
      case RuntimeForm::anotherUsersFolder:
      case RuntimeForm::oursAnotherUsers:
        platform::testing::makeAnotherUsersFolder(at);
        break;
      case RuntimeForm::link:
      case RuntimeForm::oursALink:
        fs::create_directory(folder_ / "elsewhere");
        fs::permissions(folder_ / "elsewhere", fs::perms::owner_all);
        fs::create_directory_symlink(folder_ / "elsewhere", at);
        break;
      case RuntimeForm::fifo:
      case RuntimeForm::oursAFifo:
        EXPECT_EQ(::mkfifo(at.c_str(), 0600), 0);
        break;
      case RuntimeForm::file:
      case RuntimeForm::oursAFile:
        std::ofstream(at) << "x";
        break;
      case RuntimeForm::sharedFolder:
        fs::create_directory(at);
        fs::permissions(at, fs::perms(01777));
        break;
      case RuntimeForm::oursWidened:
        fs::create_directory(at);
        fs::permissions(at, fs::perms(0755));
        break;
    }
    return true;
  }
};

// Whatever the runtime folder is (su keeps another user's, containers set /tmp, a link, a pipe
// or a file where ours should be), `sayl` starts with its lock and its recordings in the
// temporary folder, says in its log what it passed over and why, and leaves it as it was.
TEST_P(UnusableRuntimeFolderTest, SaylStartsInTheTemporaryFolderAndLeavesTheRuntimeFolderAsItWas) {
  if (!place()) GTEST_SKIP() << "only root can give folders away";
  const fs::path passedOver = GetParam().ours ? runtime() / "sayl" : runtime();
  struct stat before {};
  ASSERT_EQ(::lstat(passedOver.c_str(), &before), 0);

  QProcessEnvironment environment = standaloneEnvironment(folder_.path());
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime().string()));
  const StandaloneStart start = startAlone(environment);

  EXPECT_TRUE(start.running) << start.log;
  EXPECT_TRUE(logHas(start, std::string(GetParam().ours ? "Cannot use the private folder "
                                                        : "Cannot use the folder ") +
                                passedOver.string() + ": " + GetParam().refusal))
      << start.log;
  EXPECT_TRUE(logHas(start, "The instance lock is in " + shared().string() +
                                "; another launch hands over to this one"))
      << start.log;
  // The recordings went with the lock, not to the cache.
  EXPECT_FALSE(fs::exists(folder_ / "home" / "cache" / "sayl" / "tmp"));
  struct stat after {};
  ASSERT_EQ(::lstat(passedOver.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode) << "the folder passed over was changed";
  if (S_ISLNK(before.st_mode)) {
    EXPECT_EQ(fs::status(folder_ / "elsewhere").permissions(), fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(folder_ / "elsewhere" / "sayl")) << "the link was followed";
  }
  if (GetParam().form == RuntimeForm::sharedFolder) {
    EXPECT_FALSE(fs::exists(runtime() / "sayl")) << "ours was made in a shared folder";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, UnusableRuntimeFolderTest,
    ::testing::Values(RuntimeCase{"AnotherUsersFolder", RuntimeForm::anotherUsersFolder, false,
                                  "owned by another user"},
                      RuntimeCase{"Link", RuntimeForm::link, false, "not a folder"},
                      RuntimeCase{"Fifo", RuntimeForm::fifo, false, "not a folder"},
                      RuntimeCase{"File", RuntimeForm::file, false, "not a folder"},
                      RuntimeCase{"SharedFolder", RuntimeForm::sharedFolder, false,
                                  "open to other users (mode 1777)"},
                      RuntimeCase{"OursAnotherUsers", RuntimeForm::oursAnotherUsers, true,
                                  "owned by another user"},
                      RuntimeCase{"OursALink", RuntimeForm::oursALink, true, "not a folder"},
                      RuntimeCase{"OursAFifo", RuntimeForm::oursAFifo, true, "not a folder"},
                      RuntimeCase{"OursAFile", RuntimeForm::oursAFile, true, "not a folder"},
                      RuntimeCase{"OursWidened", RuntimeForm::oursWidened, true,
                                  "open to other users (mode 0755)"}),
    [](const ::testing::TestParamInfo<RuntimeCase>& info) { return std::string(info.param.name); });

// The runtime folder's "sayl" is the user's own, but nothing can be written in it (a read-only
// or full file system there): that is no lock another launch holds. `sayl` starts with its lock
// in the temporary folder and says why it passed the runtime folder's over.
enum class Unwritable { readOnly, full };

struct UnwritableCase {
  const char* name;
  Unwritable form;
  const char* refusal;
};

void PrintTo(const UnwritableCase& unwritable, std::ostream* out) { *out << unwritable.name; }

class UnwritableRuntimeFolderTest : public ApplicationEndToEndTest,
                                    public ::testing::WithParamInterface<UnwritableCase> {};

// The status of a started process that could not give itself a file system of its own.
constexpr int kNoMountNamespace = 97;

TEST_P(UnwritableRuntimeFolderTest, SaylStartsWithItsLockInTheNextFolder) {
  const fs::path runtime = folder_ / "runtime";
  const fs::path shared = folder_ / "tmp" / ("sayl-" + std::to_string(::geteuid()));
  fs::create_directories(runtime);
  fs::create_directories(shared.parent_path());
  fs::permissions(runtime, fs::perms::owner_all);
  const std::string at = runtime.string();
  const std::string ours = (runtime / "sayl").string();
  const std::string filler = (runtime / "filler").string();
  const Unwritable form = GetParam().form;

  QProcessEnvironment environment = standaloneEnvironment(folder_.path());
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(at));
  // Only the started process sees the runtime folder's file system: a small one of its own,
  // with "sayl" in it, then made read-only or filled.
  const StandaloneStart start = startAlone(environment, [&] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", at.c_str(), "tmpfs", 0, "mode=0700,size=64k") != 0 ||
        ::mkdir(ours.c_str(), 0700) != 0) {
      ::_exit(kNoMountNamespace);
    }
    if (form == Unwritable::readOnly) {
      if (::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        ::_exit(kNoMountNamespace);
      }
      return;
    }
    const int fill = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    static const char block[4096] = {};
    while (fill >= 0 && ::write(fill, block, sizeof block) > 0) {
    }
    if (fill >= 0) ::close(fill);
  });
  if (!start.running && start.exitCode == kNoMountNamespace) {
    GTEST_SKIP() << "no mount namespace here for a file system of the test's";
  }

  EXPECT_TRUE(start.running) << start.log;
  EXPECT_TRUE(logHas(start, "Cannot use the private folder " + ours + ": " + GetParam().refusal))
      << start.log;
  EXPECT_TRUE(logHas(start, "The instance lock is in " + shared.string() +
                                "; another launch hands over to this one"))
      << start.log;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, UnwritableRuntimeFolderTest,
    ::testing::Values(UnwritableCase{"ReadOnly", Unwritable::readOnly, "Read-only file system"},
                      UnwritableCase{"Full", Unwritable::full, "No space left on device"}),
    [](const ::testing::TestParamInfo<UnwritableCase>& info) {
      return std::string(info.param.name);
    });

// Two launches at the same moment, again and again: one takes the lock and runs, the other
// waits for it to listen and hands over; both end well, and never do two run.
TEST_F(ApplicationEndToEndTest, LaunchesAtTheSameMomentMakeOneInstanceAndOneHandover) {
  fs::create_directories(folder_ / "tmp");
  const QProcessEnvironment environment = standaloneEnvironment(folder_.path());
  const std::string lockFolder =
      (folder_ / "tmp" / ("sayl-" + std::to_string(::geteuid()))).string();
  const std::string took = "The instance lock is in " + lockFolder;
  const std::string handedOver =
      "Sayl is already running (its lock is in " + lockFolder + "); asked it to show its window";
  for (int pair = 0; pair < 20; ++pair) {
    QProcess launches[2];
    std::string logs[2];
    for (int i = 0; i < 2; ++i) {
      platform::testing::tieToTest(launches[i]);
      launches[i].setProcessEnvironment(environment);
      QObject::connect(&launches[i], &QProcess::readyReadStandardError,
                       [&, i] { logs[i] += launches[i].readAllStandardError().toStdString(); });
    }
    for (QProcess& launch : launches) launch.start(QStringLiteral(SAYL_EXECUTABLE), {});
    const auto ended = [&](int i) { return launches[i].state() == QProcess::NotRunning; };
    EXPECT_TRUE(waitUntil([&] { return ended(0) || ended(1); }, "one launch to hand over"))
        << "pair " << pair;
    const int loser = ended(0) ? 0 : 1;
    const int winner = 1 - loser;
    EXPECT_TRUE(waitUntil([&] { return logs[winner].find(took) != std::string::npos; },
                          "the other to hold the lock"))
        << "pair " << pair;
    EXPECT_FALSE(ended(winner)) << "pair " << pair << ": both ended\n" << logs[winner];
    launches[loser].waitForFinished();
    logs[loser] += launches[loser].readAllStandardError().toStdString();
    EXPECT_EQ(launches[loser].exitStatus(), QProcess::NormalExit) << "pair " << pair;
    EXPECT_EQ(launches[loser].exitCode(), 0) << "pair " << pair << "\n" << logs[loser];
    EXPECT_NE(logs[loser].find(handedOver), std::string::npos) << "pair " << pair << "\n"
                                                               << logs[loser];
    EXPECT_EQ(logs[loser].find(took), std::string::npos) << "pair " << pair << ": both ran";
    launches[winner].kill();
    launches[winner].waitForFinished();
    if (HasFailure()) break;
  }
}

// Only where no private folder can be had at all does `sayl` refuse to start, and it says which
// folders it tried and why each would not do: without one there is no lock to keep it alone.
TEST_F(ApplicationEndToEndTest, WithNoPrivateFolderAnywhereSaylSaysWhyItCannotStart) {
  const fs::path runtime = folder_ / "runtime";
  const fs::path shared = folder_ / "tmp" / ("sayl-" + std::to_string(::geteuid()));
  const fs::path cache = folder_ / "home" / "cache" / "sayl";
  fs::create_directories(shared.parent_path());
  fs::create_directories(cache.parent_path());
  ASSERT_EQ(::mkfifo(runtime.c_str(), 0600), 0);
  std::ofstream(shared) << "x";
  std::ofstream(cache) << "x";

  QProcessEnvironment environment = standaloneEnvironment(folder_.path());
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
  const StandaloneStart start = startAlone(environment);

  EXPECT_FALSE(start.running);
  EXPECT_EQ(start.exitCode, 1) << start.log;
  for (const std::string& line :
       {"Cannot use the folder " + runtime.string() + ": not a folder",
        "Cannot use the private folder " + shared.string() + ": not a folder",
        "Cannot use the folder " + cache.string() + ": not a folder",
        std::string("Sayl cannot start: no private folder can hold the instance lock, and without "
                    "it another launch would run beside this one")}) {
    EXPECT_TRUE(logHas(start, line)) << line << "\n" << start.log;
  }
  // It stopped at the lock: the next step, which wants the same folders, was never reached.
  EXPECT_FALSE(logHas(start, "No private folder for the recordings")) << start.log;
}

// A save dialog open when the application is launched again stays above the main window,
// which the launch raises: it belongs to that window, and comes forward after it.
TEST_F(ApplicationEndToEndTest, ASaveDialogStaysAboveTheMainWindowThroughASecondLaunch) {
  launch({});
  ASSERT_FALSE(HasFatalFailure());
  QQuickWindow* window = mainWindow();
  ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }, "the main window to show"));
  QObject* viewModel = qvariant_cast<QObject*>(mainItem("mainView")->property("view"));
  ASSERT_NE(viewModel, nullptr);
  ASSERT_TRUE(QMetaObject::invokeMethod(viewModel, "chooseTextFile",
                                        Q_ARG(QWindow*, static_cast<QWindow*>(window))));
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return dialog != nullptr && dialog->windowHandle() != nullptr &&
               dialog->windowHandle()->isExposed();
      },
      "the save dialog to show"));
  const std::uint64_t mainId = window->winId();
  const std::uint64_t dialogId = dialog->windowHandle()->winId();
  // Where each stands in the window manager's stacking, the lowest first; -1 while unmanaged.
  const auto place = [](std::uint64_t id) {
    const std::vector<std::uint64_t> stacking = testing::clientStacking();
    const auto found = std::find(stacking.begin(), stacking.end(), id);
    return found == stacking.end() ? -1 : static_cast<int>(found - stacking.begin());
  };
  ASSERT_TRUE(waitUntil([&] { return place(mainId) >= 0 && place(dialogId) >= 0; },
                        "the window manager to manage both windows"));

  // Another application comes to the front; then Sayl is launched again.
  platform::desktop::testing::TestWindow other;
  // Until the window manager has given it the keyboard, it may still move the focus after the
  // launch.
  ASSERT_TRUE(
      waitUntil([&] { return QGuiApplication::focusWindow() == nullptr && other.hasInputFocus(); },
                "the other application to take the focus"));
  std::string said;
  ASSERT_TRUE(launchAgain(said));
  ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() != nullptr; },
                        "Sayl to come to the front"))
      << said;
  EXPECT_GT(place(dialogId), place(mainId)) << "the main window covers its save dialog";
  dialog->reject();
}

// A main window left open and alone stands still: without graphics acceleration every frame of
// its orb costs the machine a good part of a core. The user's next touch brings the motion back.
TEST_F(ApplicationEndToEndTest, AMainWindowLeftAloneStandsStill) {
  launch({});
  ASSERT_FALSE(HasFatalFailure());
  QQuickWindow* window = mainWindow();
  ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }, "the main window to show"));
  window->requestActivate();
  QQuickItem* orb = mainItem("orbButton");
  ASSERT_TRUE(
      waitUntil([&] { return orb->isVisible() && orb->opacity() == 1; }, "the orb to show"));
  const QPoint overOrb = orb->mapToScene(QPointF(orb->width() / 2, orb->height() / 2)).toPoint();

  QTest::mouseMove(window, overOrb);
  ASSERT_TRUE(waitUntil([&] { return runningClocks(window) > 0; }, "the orb to move"));
  EXPECT_TRUE(waitUntil([&] { return runningClocks(window) == 0; },
                        "the orb to stand still with nobody at the window"));

  QTest::mouseMove(window, overOrb + QPoint(4, 4));
  EXPECT_TRUE(waitUntil([&] { return runningClocks(window) > 0; }, "the orb to move again"));
}

// The settings window opens on General, whose visualiser preview moves while the user is there.
// Left alone, the window stands still as the main window does and draws nothing: every frame of
// the preview, drawn in software, cost the machine more than a core and a half. The user's next
// touch brings the motion back.
TEST_F(ApplicationEndToEndTest, SettingsLeftAloneOnGeneralDrawNothing) {
  launch({});
  ASSERT_FALSE(HasFatalFailure());
  app_->openSettings();
  auto* settings = qobject_cast<QQuickWindow*>(app_->window(QStringLiteral("settings")));
  ASSERT_NE(settings, nullptr);
  settings->requestActivate();
  ASSERT_TRUE(waitUntil([&] { return settings->isExposed() && settings->isActive(); },
                        "the settings window to show, active"));
  ASSERT_TRUE(waitUntil(
      [&] {
        QQuickItem* preview = findItem(settings->contentItem(), QStringLiteral("stylePreview"));
        return preview != nullptr && preview->isVisible();
      },
      "General's visualiser preview"));
  // The preview lies below the fold; any touch of the window is the user attending to it.
  const QPoint inside(settings->width() / 2, settings->height() / 2);
  const FrameCount frames(*settings);

  QTest::mouseMove(settings, inside);
  ASSERT_TRUE(waitUntil([&] { return frames.frames() >= 10; }, "the preview to move"));
  ASSERT_TRUE(waitUntil([&] { return app_->userActivity().idle(); },
                        "the application to find itself left alone"));
  // A layer whose source changed asks for one more frame once its texture is redrawn.
  ASSERT_TRUE(drawnUpToNow(*settings));
  ASSERT_TRUE(drawnUpToNow(*settings));
  const int settled = frames.frames();
  letEventsRunFor(std::chrono::seconds(2));
  EXPECT_EQ(frames.frames(), settled) << "the settings window kept drawing with nobody at it";

  QTest::mouseMove(settings, inside + QPoint(4, 4));
  EXPECT_TRUE(
      waitUntil([&] { return frames.frames() >= settled + 10; }, "the preview to move again"));
}

// An utterance's levels reach the level log when its recording ends, not when the application
// quits, and the Diagnostics tab then offers the file.
TEST_F(ApplicationEndToEndTest, ARecordingsLevelsAreLoggedWhenItEnds) {
  launch({});
  ASSERT_FALSE(HasFatalFailure());
  const fs::path speech = spokenSentence();
  const fs::path levelsLog = KeyboardDiagnostics::levelsLogURL(platform_.applicationSupport());
  const fs::path room = roomNoise();
  holdHotKey();
  ASSERT_TRUE(waitUntil([&] { return deps().recordingController().isRecording(); }));
  // An utterance's line needs 40 meter frames counted, and a display counts the frames it draws:
  // on a busy machine fewer a second. The room plays on until both displays have counted theirs.
  const auto counted = [&] {
    return std::min(countedMeterFrames(mainWindow(), "stageLevel"),
                    countedMeterFrames(shownIndicator(), "indicatorBars"));
  };
  for (int plays = 0; counted() < 40 && plays < 20; ++plays) play(room);
  ASSERT_GE(counted(), 40) << "the displays counted too few meter frames of a minute of sound";
  play(speech);
  releaseHotKey();

  ASSERT_TRUE(waitUntil([&] { return !linesOf(levelsLog).empty(); },
                        "the recording's line in the level log"));
  // The indicator and the main window each showed the recording and write its line.
  ASSERT_TRUE(waitUntil([&] { return linesOf(levelsLog).size() == 2; }, "both displays' lines"));
  const std::set<std::string> keys = {
      "db_p10",        "db_p50",    "db_p90",          "db_p99",    "drawn_reference",
      "floor",         "input",     "level_above_095", "level_p50", "level_p90",
      "open_fraction", "reference", "samples",         "share_p50", "style"};
  for (const std::string& line : linesOf(levelsLog)) {
    ASSERT_GT(line.size(), 39u) << line;
    EXPECT_EQ(line.substr(19, 19), "Z visualizer_levels") << line;
    std::vector<std::string> seen;
    std::istringstream items(line.substr(38));
    for (std::string item; items >> item;) seen.push_back(item.substr(0, item.find('=')));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << line;
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), keys) << line;
    EXPECT_TRUE(line.ends_with(" style=bars")) << line;
  }

  app_->openSettings();
  auto* settings = qobject_cast<QQuickWindow*>(app_->window(QStringLiteral("settings")));
  ASSERT_NE(settings, nullptr);
  QQuickItem* tabs = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (tabs = settingsTabs(settings->contentItem())) != nullptr; }));
  tabs->setProperty("tab", QStringLiteral("diagnostics"));
  QQuickItem* reveal = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        reveal = findItem(settings->contentItem(), QStringLiteral("revealLevelsLog"));
        return reveal != nullptr && reveal->isVisible();
      },
      "the level log's Show in File Manager"));
  EXPECT_TRUE(reveal->isEnabled());
}

enum class Heard { roomNoise, speech, speechWithoutWords };

struct FailureCase {
  const char* name;
  Desktop setup;
  Heard heard;
  const char* shown;

  friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class ApplicationFailureTest : public ApplicationEndToEndTest,
                               public ::testing::WithParamInterface<FailureCase> {};

// A hold that ends with nothing pasted says what happened, or what to do next, in the pill.
TEST_P(ApplicationFailureTest, TheIndicatorSaysWhatHappened) {
  launch(GetParam().setup);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path sound = GetParam().heard == Heard::speech               ? spokenSentence()
                         : GetParam().heard == Heard::speechWithoutWords ? sentenceWithoutWords()
                                                                         : fs::path();

  std::set<std::string> seen;
  const auto look = [&] {
    const std::set<std::string> now = indicatorTexts();
    seen.insert(now.begin(), now.end());
    return seen.contains(GetParam().shown);
  };
  holdHotKey();
  EXPECT_TRUE(waitUntil([&] { return deps().recordingController().isRecording() || look(); },
                        "the recording to start or the indicator to say why not"));
  RecordingController& recorder = deps().recordingController();
  if (recorder.isRecording()) {
    // The room's noise is heard all the while; a hold in it records a few seconds of it alone.
    if (GetParam().heard == Heard::roomNoise) {
      EXPECT_TRUE(
          waitUntil([&] { return !recorder.isRecording() || recorder.recordingDuration() >= 3; },
                    "three seconds of the room"));
    } else {
      play(sound);
    }
  }
  releaseHotKey();
  EXPECT_TRUE(waitUntil(look)) << [&] {
    std::string all;
    for (const std::string& text : seen) all += "\"" + text + "\" ";
    return all;
  }();
  EXPECT_TRUE(history().empty());
  EXPECT_EQ(foreignWordsLogged(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ApplicationFailureTest,
    ::testing::Values(
        FailureCase{
            "NoModel", {.modelDownloaded = false}, Heard::speech, "Choose a model in Settings"},
        FailureCase{"NoSpeech", {.noisyRoom = true}, Heard::roomNoise, "No speech was heard"},
        // The speech detector hears speech; the model makes no word of it.
        FailureCase{"NoWords", {}, Heard::speechWithoutWords, "No words were recognised"},
        FailureCase{"NoMicrophone", {.microphone = false}, Heard::speech, "No microphone found"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a sound server nothing can record, and no microphone is what the user would look for
// in vain: the main window, the indicator and the Permissions page say that the server is
// missing.
TEST_F(ApplicationEndToEndTest, WithoutASoundServerEveryPlaceSaysSoRatherThanNoMicrophone) {
  launch({.soundServer = false});
  ASSERT_FALSE(HasFatalFailure());
  QQuickWindow* window = mainWindow();
  ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }, "the main window to show"));
  QQuickItem* hint = mainItem("idleHint");
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(waitUntil([&] { return hint->isVisible(); }, "the idle hint to show"));
  EXPECT_EQ(hint->property("text").toString().toStdString(),
            "No sound server: start PipeWire or PulseAudio, then start Sayl again");

  std::set<std::string> seen;
  holdHotKey();
  EXPECT_TRUE(waitUntil([&] {
    const std::set<std::string> now = indicatorTexts();
    seen.insert(now.begin(), now.end());
    return seen.contains("No sound server");
  }));
  releaseHotKey();
  EXPECT_FALSE(seen.contains("No microphone found"));

  app_->openSettings();
  auto* settings = qobject_cast<QQuickWindow*>(app_->window(QStringLiteral("settings")));
  ASSERT_NE(settings, nullptr);
  QQuickItem* tabs = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (tabs = settingsTabs(settings->contentItem())) != nullptr; }));
  tabs->setProperty("tab", QStringLiteral("permissions"));
  std::set<std::string> rowTexts;
  EXPECT_TRUE(waitUntil([&] {
    QQuickItem* row = findItem(settings->contentItem(), QStringLiteral("microphoneRow"));
    rowTexts.clear();
    collectTexts(row, rowTexts);
    return rowTexts.contains(
        "No sound server: Sayl cannot reach PipeWire or PulseAudio. Start it, then start Sayl "
        "again.");
  }));
  EXPECT_EQ(foreignWordsLogged(), std::vector<std::string>{});
}

// The microphone goes away while the hot key is still held: the indicator says so at once, not
// that nothing was pasted, since what it heard until then is still transcribed.
TEST_F(ApplicationEndToEndTest, AMicrophoneUnpluggedDuringAHoldSaysSoBeforeTheRelease) {
  launch({});
  ASSERT_FALSE(HasFatalFailure());
  const fs::path speech = spokenSentence();
  holdHotKey();
  ASSERT_TRUE(waitUntil([&] { return deps().recordingController().isRecording(); },
                        "the recording to start"));
  play(speech);
  server_->unloadModule(microphoneModule_);

  std::set<std::string> seen;
  EXPECT_TRUE(waitUntil(
      [&] {
        const std::set<std::string> now = indicatorTexts();
        seen.insert(now.begin(), now.end());
        return seen.contains("Microphone disconnected; recording stopped");
      },
      "the indicator to say the microphone went away"));
  EXPECT_TRUE(keyHeld_);
  EXPECT_FALSE(seen.contains("Nothing pasted"));
  releaseHotKey();
  // What was heard before the loss is still transcribed; the application ends after that.
  EXPECT_TRUE(waitUntil(
      [&] {
        return !deps().recordingController().isRecording() &&
               deps().dictationCoordinator().work().claims().empty();
      },
      "the audio heard before the loss to be processed"));
}

// Ctrl+R on the History page shows the recording it starts: the microphone never records out of
// sight. The same key stops it there, and the note lands in the history.
TEST_F(ApplicationEndToEndTest, CtrlROnTheHistoryPageRecordsOnTheStage) {
  launch({});
  ASSERT_FALSE(HasFatalFailure());
  const fs::path speech = spokenSentence();
  focusMainWindow();
  ASSERT_FALSE(HasFatalFailure());
  QQuickItem* orb = mainItem("orbButton");
  ASSERT_TRUE(waitUntil([&] { return orb->isVisible() && orb->opacity() == 1; }));

  pressShortcut(Qt::Key_Y);
  ASSERT_TRUE(waitUntil([&] { return pageDepth() == 2; }, "the history to open"));
  pressShortcut(Qt::Key_R);
  ASSERT_TRUE(waitUntil([&] { return deps().recordingController().isRecording(); },
                        "the recording to start"));
  EXPECT_EQ(pageDepth(), 1) << "the history still covers the recording";
  QQuickItem* stop = mainItem("stopButton");
  ASSERT_NE(stop, nullptr);
  EXPECT_TRUE(waitUntil([&] { return stop->isVisible(); }, "the recording stage to show"));

  play(speech);
  pressShortcut(Qt::Key_R);
  QQuickItem* transcript = mainItem("transcriptText");
  EXPECT_TRUE(waitUntil(
      [&] { return transcript->isVisible() && !transcript->property("text").toString().isEmpty(); },
      "the note's page"));
  ASSERT_TRUE(waitUntil([&] { return history().size() == 1; }));
  EXPECT_EQ(history().front()->sourceMode(), "note");
}

// Clear All History while an entry's page is open: the window goes back to the empty history, and
// nothing is left on screen that could star the entry that is gone.
TEST_F(ApplicationEndToEndTest, ClearingTheHistoryLeavesNoDeletedEntryOnScreen) {
  launch({});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(deps().modelManager().selectedModel().has_value());
  deps().historyManager().saveToHistory(
      "Words to keep", deps().modelManager().selectedModel()->model, true, std::string("en"), 2,
      deps().modelContainer().mainContext());
  const std::shared_ptr<TranscriptionEntry> entry = history().front();
  focusMainWindow();
  ASSERT_FALSE(HasFatalFailure());
  QQuickItem* orb = mainItem("orbButton");
  ASSERT_TRUE(waitUntil([&] { return orb->isVisible() && orb->opacity() == 1; }));

  pressShortcut(Qt::Key_Y);
  QQuickItem* historyPage = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (historyPage = mainItem("history")) != nullptr; }));
  QObject* list = qvariant_cast<QObject*>(historyPage->property("viewModel"));
  ASSERT_NE(list, nullptr);
  QMetaObject::invokeMethod(list, "openEntry",
                            Q_ARG(QString, QString::fromStdString(entry->id().uuidString())));
  QQuickItem* star = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (star = mainItem("starButton")) && star->isVisible(); },
                        "the entry's page"));

  app_->openSettings();
  auto* settings = qobject_cast<QQuickWindow*>(app_->window(QStringLiteral("settings")));
  ASSERT_NE(settings, nullptr);
  QQuickItem* general = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    return (general = findItem(settings->contentItem(), QStringLiteral("generalSettings")));
  }));
  QObject* generalModel = qvariant_cast<QObject*>(general->property("vm"));
  ASSERT_NE(generalModel, nullptr);
  QMetaObject::invokeMethod(generalModel, "requestClearHistory");
  auto* dialog = general->findChild<QObject*>(QStringLiteral("clearHistoryConfirmation"));
  ASSERT_NE(dialog, nullptr);
  // The dialog's "Clear All" button.
  QQuickItem* confirm =
      findItem(dialog->property("footer").value<QQuickItem*>(), QStringLiteral("dialogAction"));
  ASSERT_NE(confirm, nullptr);
  ASSERT_TRUE(waitUntil([&] { return confirm->isVisible(); }, "the confirmation"));
  click(confirm);
  ASSERT_TRUE(waitUntil([&] { return history().empty(); }, "the history to be cleared"));

  EXPECT_TRUE(waitUntil([&] { return mainItem("transcriptionDetail") == nullptr; },
                        "the deleted entry's page to go"));
  EXPECT_EQ(pageDepth(), 2);
  QQuickItem* empty = mainItem("emptyState");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(waitUntil([&] { return empty->isVisible(); }, "the empty history"));
  entry->setIsStarred(true);
  EXPECT_FALSE(entry->isStarred());
  EXPECT_FALSE(deps().modelContainer().mainContext().hasChanges());
}

// A note in which the model finds no word opens no empty page to copy or share: the window says
// what happened, as the indicator does for the hot key.
TEST_F(ApplicationEndToEndTest, ANoteWithoutWordsSaysSoInsteadOfAnEmptyPage) {
  launch({});
  ASSERT_FALSE(HasFatalFailure());
  const fs::path sound = roomNoise();
  QQuickItem* orb = mainItem("orbButton");
  ASSERT_TRUE(waitUntil([&] { return orb->isVisible() && orb->opacity() == 1; }));
  click(orb);
  ASSERT_TRUE(waitUntil([&] { return deps().recordingController().isRecording(); }));
  play(sound);
  QQuickItem* stop = mainItem("stopButton");
  ASSERT_TRUE(waitUntil([&] { return stop->isVisible(); }));
  click(stop);

  QObject* view = qvariant_cast<QObject*>(mainItem("mainView")->property("view"));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(waitUntil([&] { return !view->property("error").toString().isEmpty(); },
                        "the window to say what happened"));
  EXPECT_EQ(view->property("error").toString().toStdString(), "No speech was heard");
  EXPECT_FALSE(view->property("hasResult").toBool());
  QObject* alert = mainWindow()->findChild<QObject*>(QStringLiteral("errorAlert"));
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(alert->property("visible").toBool());
  EXPECT_TRUE(history().empty());
}

// Without a capture device nothing claims a microphone: not the permissions, not the onboarding,
// not the Permissions tab; and the General tab no longer names one that went away.
TEST_F(ApplicationEndToEndTest, AMicrophoneThatIsNotThereIsNotReportedPresent) {
  launch({});
  ASSERT_FALSE(HasFatalFailure());
  PermissionsManager& permissions = deps().permissions();
  permissions.refresh();
  EXPECT_EQ(permissions.microphone(), PermissionsManager::Status::granted);

  app_->openSettings();
  auto* settings = qobject_cast<QQuickWindow*>(app_->window(QStringLiteral("settings")));
  ASSERT_NE(settings, nullptr);
  const auto settingsItem = [&](const char* name) {
    return findItem(settings->contentItem(), QString::fromLatin1(name));
  };
  // What the General tab's input picker shows.
  const auto shownInput = [&] {
    QQuickItem* picker = settingsItem("inputDevice");
    if (picker == nullptr) return std::string();
    const QVariantList options = picker->property("options").toList();
    const int index = picker->property("currentIndex").toInt();
    if (index < 0 || index >= options.size()) return std::string();
    return options.at(index).toMap().value(QStringLiteral("text")).toString().toStdString();
  };
  ASSERT_TRUE(waitUntil([&] { return shownInput().starts_with("System Default ("); }))
      << shownInput();

  // The microphone goes away.
  server_->unloadModule(microphoneModule_);
  EXPECT_TRUE(waitUntil([&] { return shownInput() == "System Default"; })) << shownInput();
  permissions.refresh();
  EXPECT_EQ(permissions.microphone(), PermissionsManager::Status::denied);

  QQuickItem* tabs = settingsTabs(settings->contentItem());
  ASSERT_NE(tabs, nullptr);
  tabs->setProperty("tab", QStringLiteral("permissions"));
  QQuickItem* microphoneRow = nullptr;
  ASSERT_TRUE(
      waitUntil([&] { return (microphoneRow = settingsItem("microphoneRow")) != nullptr; }));
  QQuickItem* granted = findItem(microphoneRow, QStringLiteral("granted"));
  ASSERT_NE(granted, nullptr);
  EXPECT_TRUE(waitUntil([&] { return !granted->isVisible(); }));
}

// Updates come from the way the copy was installed: no switch, button or menu item pretends the
// application checks, and every place that speaks of updates says the same of the copy that runs.
TEST_F(ApplicationEndToEndTest, NothingOffersAnUpdateCheckThatCannotHappen) {
  launch({});
  ASSERT_FALSE(HasFatalFailure());

  QMenu* menu = app_->menuBarExtra()->contextMenu();
  emit menu->aboutToShow();
  for (QAction* action : menu->actions()) EXPECT_NE(action->text(), "Check for Updates…");
  // The application menu, opened: About is there, the check is not.
  QObject* appMenuCheck =
      app_->mainWindow()->findChild<QObject*>(QStringLiteral("checkForUpdatesItem"));
  QObject* about = app_->mainWindow()->findChild<QObject*>(QStringLiteral("aboutItem"));
  ASSERT_NE(about, nullptr);
  QObject* applicationMenu = qvariant_cast<QObject*>(about->property("menu"));
  ASSERT_NE(applicationMenu, nullptr);
  QMetaObject::invokeMethod(applicationMenu, "open");
  ASSERT_TRUE(waitUntil([&] { return about->property("visible").toBool(); }));
  EXPECT_TRUE(appMenuCheck == nullptr || !appMenuCheck->property("visible").toBool());
  QMetaObject::invokeMethod(applicationMenu, "close");

  app_->openSettings();
  auto* settings = qobject_cast<QQuickWindow*>(app_->window(QStringLiteral("settings")));
  ASSERT_NE(settings, nullptr);
  QQuickItem* section = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    section = findItem(settings->contentItem(), QStringLiteral("updatesSection"));
    return section != nullptr;
  }));
  for (const char* control : {"checkNow", "automaticUpdates"}) {
    QQuickItem* item = findItem(section, QString::fromLatin1(control));
    EXPECT_TRUE(item == nullptr || !item->isVisible()) << control;
  }
  // The test program is one of the build folder, which a new build updates.
  const std::string note =
      InstallationUpdater::updatesNoteFor(platform::files::InstallationKind::buildTree);
  EXPECT_EQ(section->property("footer").toString().toStdString(), note);
  app_->showAboutPanel();
  auto* panel = qobject_cast<QQuickWindow*>(app_->aboutPanel());
  ASSERT_NE(panel, nullptr);
  QQuickItem* updates = findItem(panel->contentItem(), QStringLiteral("updates"));
  ASSERT_NE(updates, nullptr);
  EXPECT_EQ(updates->property("text").toString().toStdString(), note);
}

// A dictation kept among the recent ones is transcribed again from the Diagnostics tab, through
// the page's own services in the running application.
TEST_F(ApplicationEndToEndTest, DiagnosticsComparesAKeptDictationWithTheModel) {
  platform_.defaults.set("keepRecentDictations", true);
  launch({});
  ASSERT_FALSE(HasFatalFailure());
  const fs::path speech = spokenSentence();
  holdHotKey();
  ASSERT_TRUE(waitUntil([&] { return deps().recordingController().isRecording(); }));
  play(speech);
  releaseHotKey();
  ASSERT_TRUE(waitUntil([&] { return history().size() == 1; }));

  app_->openSettings();
  auto* settings = qobject_cast<QQuickWindow*>(app_->window(QStringLiteral("settings")));
  ASSERT_NE(settings, nullptr);
  QQuickItem* tabs = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (tabs = settingsTabs(settings->contentItem())) != nullptr; }));
  tabs->setProperty("tab", QStringLiteral("diagnostics"));
  DiagnosticsViewModel* page = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* view = findItem(settings->contentItem(), QStringLiteral("diagnosticsView"));
    page = view ? qobject_cast<DiagnosticsViewModel*>(
                      qvariant_cast<QObject*>(view->property("viewModel")))
                : nullptr;
    return page != nullptr && !page->recent().isEmpty();
  }));
  const QString url = page->recent().front().toMap().value(QStringLiteral("url")).toString();
  page->useInCompare(url);
  ASSERT_TRUE(waitUntil([&] { return page->hasClip() && page->canCompare(); }));
  page->startComparison();
  ASSERT_TRUE(waitUntil([&] {
    for (const QVariant& row : page->rows()) {
      const QVariantMap map = row.toMap();
      if (map.value(QStringLiteral("id")).toString() == QLatin1String(dictationModel) &&
          map.value(QStringLiteral("state")).toString() == QLatin1String("text")) {
        return true;
      }
    }
    return false;
  }));
}

}  // namespace application_end_to_end_test
}  // namespace sayl
