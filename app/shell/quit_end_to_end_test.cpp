#include <signal.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "app/history/history_container.h"
#include "app/history/history_context.h"
#include "app/history/history_manager.h"
#include "app/history/history_store_setup.h"
#include "app/shell/testing/dictation_stage.h"
#include "app/shell/testing/end_to_end_platform.h"
#include "app/shell/testing/screen_image.h"
#include "app/transcription/model_manager.h"
#include "engine/asr/parakeet/testing/parakeet_model_copies.h"
#include "engine/foundation/testing/silero_model_files.h"
#include "platform/audio/testing/pulse_test_server.h"
#include "platform/desktop/testing/child_process.h"
#include "platform/desktop/testing/private_session_bus.h"
#include "platform/desktop/testing/status_notifier_host.h"
#include "platform/desktop/testing/window_manager.h"
#include "platform/desktop/testing/xvfb_server.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/tied_qprocess.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::audio::testing::PulseTestServer;
using platform::testing::waitUntil;

constexpr const char* kDictationModel = "parakeet-tdt-0.6b-v2";
// What the application says when its end on a lost display was cut short by its bound.
constexpr const char* kEndCutByTheBound = "The end did not finish on the lost display";
// The title of the recording indicator's window, and how the application logs an X request of its
// that failed.
constexpr const char* kIndicatorTitle = "Sayl Indicator";
constexpr const char* kX11Error = ":X11] error: ";

// How the application is ended: as the session's end or a user's kill asks, by the display
// server going away under it, or by the user through its menu in the panel's tray.
enum class Ending { terminate, interrupt, displayServerEnds, traysQuit };

const char* nameOf(Ending ending) {
  switch (ending) {
    case Ending::terminate:
      return "SIGTERM";
    case Ending::interrupt:
      return "SIGINT";
    case Ending::displayServerEnds:
      return "TheXServerEnds";
    case Ending::traysQuit:
      return "TheTraysQuit";
  }
  return "";
}

// The moments after the hot key's release the quit is asked at.
constexpr int kDelays[] = {0, 50, 100, 300};
// Each moment meets the dictation at a slightly different step; a few runs of each find more.
constexpr int kRunsOfEach = 2;

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The real `sayl` on a desktop of the case's own (an X server with a window manager, a sound
// server whose microphone hears the speech played into its sink), with the tiny Parakeet set
// selected and its set-up done, in a home, data, configuration and runtime folder of its own.
class QuitEndToEndTest : public ::testing::TestWithParam<std::tuple<Ending, int, int>> {
 protected:
  void SetUp() override {
    if (!PulseTestServer::available()) GTEST_SKIP() << "pulseaudio is not installed";
    if (!platform::desktop::testing::onSearchPath("xdotool")) GTEST_SKIP() << "no xdotool";
    ASSERT_TRUE(corvane::testing::sileroModelExists())
        << corvane::testing::sileroModelMissingReason();
    for (const char* name : {"home", "share", "config", "cache", "runtime", "tmp"}) {
      fs::create_directories(folder_ / name);
      ::chmod((folder_ / name).c_str(), 0700);
    }
    ASSERT_TRUE(testing::writeTinyModelSpeech(folder_.path(), speech()))
        << "espeak-ng and sox could not make the test speech";

    display_.emplace();
    environment_.set("DISPLAY", display_->display());
    windowManager_.emplace();
    server_.emplace();
    testing::loadSpeechSink(*server_);
    testing::plugSpeechMicrophone(*server_);
    if (std::get<0>(GetParam()) == Ending::traysQuit) {
      bus_.emplace();
      tray_.emplace(QString::fromStdString(bus_->address()));
    }

    const fs::path models = folder_ / "share" / "Corvane" / "Models";
    testing::placeSileroModel(models);
    corvane::testing::copyParakeetTestModels(corvane::AsrModelVersion::v2, models, kDictationModel);
    platform::store::UserDefaults defaults(folder_ / "config" / "sayl" / "defaults.json");
    defaults.set(ModelManager::selectedModelNameKey, std::string(kDictationModel));
    defaults.set("hasCompletedSetup", true);
    defaults.flush();
  }

  void TearDown() override {
    if (keyHeld_) run("xdotool keyup " + testing::DictationStage::hotKeyCode());
    if (sayl_ && sayl_->state() != QProcess::NotRunning) {
      sayl_->kill();
      sayl_->waitForFinished();
    }
    if (HasFailure()) std::fputs(said_.c_str(), stderr);
  }

  fs::path speech() const { return folder_.path() / "speech.wav"; }
  fs::path unfinishedFolder() const {
    return folder_.path() / "share" / "sayl" / "Diagnostics" / "Unfinished";
  }
  // The entries in the History the application kept on disk.
  std::size_t historyEntries() {
    platform::store::UserDefaults defaults(folder_ / "history-defaults.json");
    HistoryManager manager(defaults);
    const auto container =
        makeHistoryContainer(manager, HistoryStoreLocation{folder_ / "share" / "sayl", false});
    return container->mainContext().fetchAll().size();
  }

  // A recording left in the session's private folder, which the next launch salvages into the
  // unfinished recordings.
  bool recordingLeftForTheNextLaunch() const {
    for (const char* session : {"runtime", "tmp"}) {
      for (const auto& entry : fs::recursive_directory_iterator(folder_ / session)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("sayl-recording-") && entry.path().extension() == ".wav") return true;
      }
    }
    return false;
  }

  // The application as a user's session starts it; once its hot key is listened for.
  ::testing::AssertionResult launch() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Not a test harness: the history lives on disk and the next launch salvages recordings.
    environment.remove(QStringLiteral("XCTestConfigurationFilePath"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const auto in = [this](const char* name) {
      return QString::fromStdString((folder_ / name).string());
    };
    environment.insert(QStringLiteral("HOME"), in("home"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), in("share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), in("config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), in("cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), in("runtime"));
    environment.insert(QStringLiteral("TMPDIR"), in("tmp"));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display_->display()));
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromStdString(server_->address()));
    environment.insert(QStringLiteral("SAYL_LOG_STDERR"), QStringLiteral("1"));
    if (bus_) {
      environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                         QString::fromStdString(bus_->address()));
    }
    sayl_.emplace();
    platform::testing::tieToTest(*sayl_);
    sayl_->setProcessEnvironment(environment);
    QObject::connect(&*sayl_, &QProcess::readyReadStandardError,
                     [this] { said_ += sayl_->readAllStandardError().toStdString(); });
    sayl_->start(QStringLiteral(SAYL_EXECUTABLE), {});
    return waitUntil(
        [this] { return sayl_->state() == QProcess::NotRunning || logged("Event tap started"); },
        "Sayl to listen for its hot key");
  }

  void dictateAndEnd();

  bool logged(const std::string& line) const { return said_.find(line) != std::string::npos; }

  void end(Ending ending) {
    switch (ending) {
      case Ending::terminate:
        ::kill(static_cast<pid_t>(sayl_->processId()), SIGTERM);
        break;
      case Ending::interrupt:
        ::kill(static_cast<pid_t>(sayl_->processId()), SIGINT);
        break;
      case Ending::displayServerEnds:
        windowManager_.reset();
        display_.reset();
        break;
      case Ending::traysQuit:
        EXPECT_TRUE(tray_->click(QStringLiteral("Quit Sayl"))) << "the tray's menu has no Quit";
        break;
    }
  }

  platform::testing::TemporaryFolder folder_;
  platform::testing::ScopedEnvironment environment_;
  std::optional<platform::desktop::testing::XvfbServer> display_;
  std::optional<platform::desktop::testing::WindowManager> windowManager_;
  std::optional<PulseTestServer> server_;
  std::optional<platform::desktop::testing::PrivateSessionBus> bus_;
  std::optional<platform::desktop::testing::StatusNotifierHost> tray_;
  std::optional<QProcess> sayl_;
  std::string said_;
  bool keyHeld_ = false;
};

// The suites of the signals and of the display's end run side by side.
class SignalQuitEndToEndTest : public QuitEndToEndTest {};
class DisplayLossEndToEndTest : public QuitEndToEndTest {};
class TrayQuitEndToEndTest : public QuitEndToEndTest {};

// A dictation, then the application ended the moment after the key's release: it ends with
// status 0 and no crash, and the dictation is in History, or kept among the unfinished
// recordings, or left where the next launch salvages it from. While the key is held, the
// recording indicator shows on the screen.
void QuitEndToEndTest::dictateAndEnd() {
  const auto [ending, delay, runNumber] = GetParam();
  static_cast<void>(runNumber);
  ASSERT_TRUE(launch());
  ASSERT_EQ(sayl_->state(), QProcess::Running) << "Sayl ended at its start";
  if (tray_) {
    ASSERT_TRUE(waitUntil([this] { return tray_->item().has_value(); }, "Sayl's icon in the tray"));
  }

  // The screen as the test sees it, only during the hold: the end may take the X server along.
  std::optional<testing::ScreenConnection> screen(std::in_place, display_->display());
  const testing::ScreenImage beforeTheHold(screen->display());

  const std::string key = testing::DictationStage::hotKeyCode();
  ASSERT_TRUE(run("xdotool keydown " + key));
  keyHeld_ = true;
  // While the key is held the recording indicator is on screen and drawn: a window Qt Quick
  // cannot put its frames into is mapped all the same and shows nothing of them.
  EXPECT_TRUE(waitUntil(
      [&] {
        const auto indicator = testing::viewableWindowNamed(screen->display(), kIndicatorTitle);
        return indicator && testing::drawnOver(beforeTheHold,
                                               testing::ScreenImage(screen->display(), *indicator));
      },
      "the recording indicator drawn on the screen"));
  screen.reset();
  ASSERT_TRUE(testing::playInto(*server_, speech(), testing::kSpeechSink));
  // No frame of the indicator, nor any other request, failed on the X server.
  EXPECT_FALSE(logged(kX11Error)) << "an X request failed during the hold";
  ASSERT_TRUE(run("xdotool keyup " + key));
  keyHeld_ = false;
  // The moment chosen to quit at, not a wait for anything.
  std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  end(ending);

  ASSERT_TRUE(waitUntil([this] { return sayl_->state() == QProcess::NotRunning; }, "Sayl to end"));
  EXPECT_EQ(sayl_->exitStatus(), QProcess::NormalExit) << "Sayl crashed";
  EXPECT_EQ(sayl_->exitCode(), 0);

  const bool inHistory = historyEntries() > 0;
  const bool unfinished = fs::exists(unfinishedFolder()) && !fs::is_empty(unfinishedFolder());
  const bool left = recordingLeftForTheNextLaunch();
  EXPECT_TRUE(inHistory || unfinished || left) << "the dictation was lost";
  // A transcript the end waited for is in History, unless the bound cut the end on a lost
  // display short (its recording then left for the next launch, as checked above).
  if (logged("the transcript is kept in History") && !logged(kEndCutByTheBound)) {
    EXPECT_TRUE(inHistory) << "the transcript was lost";
  }
  EXPECT_TRUE(logged("Recording stats") || unfinished || left)
      << "no recording was made: the case tested nothing";
}

TEST_P(SignalQuitEndToEndTest, TheDictationInHandIsKeptAndTheApplicationEndsCleanly) {
  dictateAndEnd();
}
TEST_P(DisplayLossEndToEndTest, TheDictationInHandIsKeptAndTheApplicationEndsCleanly) {
  dictateAndEnd();
}
TEST_P(TrayQuitEndToEndTest, TheDictationInHandIsKeptAndTheApplicationEndsCleanly) {
  dictateAndEnd();
}

std::string rowName(const ::testing::TestParamInfo<std::tuple<Ending, int, int>>& row) {
  return std::string(nameOf(std::get<0>(row.param))) + "At" +
         std::to_string(std::get<1>(row.param)) + "msRun" + std::to_string(std::get<2>(row.param));
}

INSTANTIATE_TEST_SUITE_P(Quits, SignalQuitEndToEndTest,
                         ::testing::Combine(::testing::Values(Ending::terminate, Ending::interrupt),
                                            ::testing::ValuesIn(kDelays),
                                            ::testing::Range(0, kRunsOfEach)),
                         rowName);
INSTANTIATE_TEST_SUITE_P(Quits, DisplayLossEndToEndTest,
                         ::testing::Combine(::testing::Values(Ending::displayServerEnds),
                                            ::testing::ValuesIn(kDelays),
                                            ::testing::Range(0, kRunsOfEach)),
                         rowName);

INSTANTIATE_TEST_SUITE_P(Quits, TrayQuitEndToEndTest,
                         ::testing::Combine(::testing::Values(Ending::traysQuit),
                                            ::testing::ValuesIn(kDelays),
                                            ::testing::Range(0, kRunsOfEach)),
                         rowName);

}  // namespace
}  // namespace sayl
