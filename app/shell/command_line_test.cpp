#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/version.h"
#include "platform/desktop/testing/xvfb_server.h"
#include "platform/testing/event_limit.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/tied_qprocess.h"

namespace sayl {
namespace command_line_test {

namespace fs = std::filesystem;

// A display number no X server of this machine listens on, by its socket file or its abstract
// socket, so that a run given it cannot reach a real display.
std::string unusedDisplay() {
  std::string sockets;
  std::getline(std::ifstream("/proc/net/unix"), sockets, '\0');
  for (int number = 4711;; ++number) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    if (!fs::exists(socket) && sockets.find("@" + socket + "\n") == std::string::npos) {
      return ":" + std::to_string(number);
    }
  }
}

struct SaylRun {
  int exitCode = -1;
  bool crashed = true;
  std::string out;
  std::string err;
};

// Runs the application with `arguments` in the test's environment without its display (and with
// a home of its own), then with `display`, `waylandDisplay` and `qtPlatform` set where given.
SaylRun runSayl(const std::vector<std::string>& arguments,
                const std::optional<std::string>& display,
                const std::optional<std::string>& waylandDisplay, const char* qtPlatform) {
  const platform::testing::TemporaryFolder home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
    environment.remove(QString::fromLatin1(name));
  }
  if (display) environment.insert("DISPLAY", QString::fromStdString(*display));
  if (waylandDisplay)
    environment.insert("WAYLAND_DISPLAY", QString::fromStdString(*waylandDisplay));
  if (qtPlatform) environment.insert("QT_QPA_PLATFORM", QString::fromUtf8(qtPlatform));
  environment.insert("HOME", QString::fromStdString(home.path().string()));
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    environment.insert(name, QString::fromStdString((home / name).string()));
  }

  QProcess process;
  platform::testing::tieToTest(process);
  process.setProcessEnvironment(environment);
  QStringList list;
  for (const std::string& argument : arguments) list << QString::fromStdString(argument);
  process.start(QStringLiteral(SAYL_EXECUTABLE), list);
  SaylRun run;
  if (!process.waitForFinished(
          static_cast<int>(std::chrono::milliseconds(platform::testing::eventLimit()).count()))) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.exitCode = process.exitCode();
  run.crashed = process.exitStatus() != QProcess::NormalExit;
  run.out = process.readAllStandardOutput().toStdString();
  run.err = process.readAllStandardError().toStdString();
  return run;
}

struct Case {
  const char* name;
  std::vector<std::string> arguments;
  // The display the run is given: none, an X display nobody serves, a Wayland socket nobody
  // serves, a working X display.
  enum class Display { none, unservedX11, unservedWayland, servedX11 } display;
  int exitCode;
  std::vector<std::string> outWords;
  std::vector<std::string> errWords;
  // Words standard error must not hold.
  std::vector<std::string> errAbsentWords = {};
  // The Qt platform plugin the user names (QT_QPA_PLATFORM), if any.
  const char* qtPlatform = nullptr;
};

void PrintTo(const Case& runCase, std::ostream* out) { *out << runCase.name; }

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, AnswersWithItsStatusAndWords) {
  const Case& runCase = GetParam();
  std::optional<std::string> display;
  std::optional<std::string> waylandDisplay;
  if (runCase.display == Case::Display::unservedX11) display = unusedDisplay();
  if (runCase.display == Case::Display::unservedWayland) waylandDisplay = "sayl-test-no-compositor";
  std::optional<platform::desktop::testing::XvfbServer> server;
  if (runCase.display == Case::Display::servedX11) display = server.emplace().display();

  const SaylRun run = runSayl(runCase.arguments, display, waylandDisplay, runCase.qtPlatform);

  EXPECT_FALSE(run.crashed) << run.err;
  EXPECT_EQ(run.exitCode, runCase.exitCode) << run.out << run.err;
  for (const std::string& word : runCase.outWords) {
    EXPECT_NE(run.out.find(word), std::string::npos) << "\"" << word << "\" not in\n" << run.out;
  }
  for (const std::string& word : runCase.errWords) {
    EXPECT_NE(run.err.find(word), std::string::npos) << "\"" << word << "\" not in\n" << run.err;
  }
  for (const std::string& word : runCase.errAbsentWords) {
    EXPECT_EQ(run.err.find(word), std::string::npos) << "\"" << word << "\" in\n" << run.err;
  }
  if (runCase.outWords.empty()) {
    EXPECT_EQ(run.out, "");
  }
  if (runCase.errWords.empty()) {
    EXPECT_EQ(run.err, "");
  }
}

const std::vector<std::string> kUsageWords = {"Usage: sayl",
                                              "--help",
                                              "--version",
                                              "REGISTRY_URL",
                                              "MODEL_REGISTRY_URL",
                                              "HF_TOKEN",
                                              "HUGGING_FACE_HUB_TOKEN",
                                              "HUGGINGFACEHUB_API_TOKEN",
                                              "https_proxy",
                                              "http_proxy",
                                              "no_proxy",
                                              "NO_PROXY",
                                              "SAYL_LOG_STDERR",
                                              "SAYL_LOG_LEVEL",
                                              "SAYL_LOG_PRIVATE",
                                              "SAYL_FORCE_REDUCE_MOTION"};

std::vector<std::string> refusedWith(const std::string& words) {
  std::vector<std::string> all{words};
  all.insert(all.end(), kUsageWords.begin(), kUsageWords.end());
  return all;
}

const std::string kVersionLine = std::string("Sayl ") + kAppVersion + "\n";
const std::string kNoDisplay = "Sayl needs a graphical session";
// What Qt says on its way to a display it cannot open, which would blame its platform plugin as
// if Sayl were broken.
const std::vector<std::string> kQtWordsBeforeTheDisplay = {"qt.qpa", "Qt platform plugin",
                                                           "could not connect to display"};
// What names the display when Qt's platform plugin is what failed.
const std::vector<std::string> kWordsBlamingTheDisplay = {kNoDisplay, "Reinstalling"};

INSTANTIATE_TEST_SUITE_P(
    Runs, CommandLineTest,
    ::testing::Values(
        Case{"Help", {"--help"}, Case::Display::none, 0, kUsageWords, {}},
        Case{"ShortHelp", {"-h"}, Case::Display::none, 0, kUsageWords, {}},
        Case{"HelpOverVersion", {"--version", "--help"}, Case::Display::none, 0, kUsageWords, {}},
        Case{"Version", {"--version"}, Case::Display::none, 0, {kVersionLine}, {}},
        Case{"UnknownOption",
             {"--frobnicate"},
             Case::Display::none,
             2,
             {},
             refusedWith("sayl: unknown option \"--frobnicate\"")},
        Case{"UnknownOptionBesideHelp",
             {"--help", "-platform"},
             Case::Display::none,
             2,
             {},
             refusedWith("unknown option \"-platform\"")},
        Case{"StrayArgument",
             {"notes.txt"},
             Case::Display::none,
             2,
             {},
             refusedWith("sayl: unexpected argument \"notes.txt\"")},
        Case{"NoDisplaySet",
             {},
             Case::Display::none,
             1,
             {},
             {kNoDisplay + ": no display is set (DISPLAY unset, WAYLAND_DISPLAY unset)."},
             kQtWordsBeforeTheDisplay},
        Case{"AnX11DisplayNobodyServes",
             {},
             Case::Display::unservedX11,
             1,
             {},
             {kNoDisplay + ": its display could not be opened (DISPLAY=\":"},
             kQtWordsBeforeTheDisplay},
        Case{"AWaylandDisplayNobodyServes",
             {},
             Case::Display::unservedWayland,
             1,
             {},
             {kNoDisplay + ": its display could not be opened (DISPLAY unset, "
                           "WAYLAND_DISPLAY=\"sayl-test-no-compositor\")."},
             kQtWordsBeforeTheDisplay},
        // A working display, and a plugin that names none Qt has, or Qt's Wayland plugin with no
        // compositor to talk to: the plugin is what failed, missing or unable to open its display.
        Case{"APlatformPluginQtDoesNotHave",
             {},
             Case::Display::servedX11,
             1,
             {},
             {"Sayl cannot open its windows: Qt has no platform plugin \"bogus\" here, which "
              "QT_QPA_PLATFORM=\"bogus\" asks for (it has ",
              "xcb", "Unset QT_QPA_PLATFORM"},
             {kWordsBlamingTheDisplay.begin(), kWordsBlamingTheDisplay.end()},
             "bogus"},
        Case{"AWaylandPluginBesideAnX11Display",
             {},
             Case::Display::servedX11,
             1,
             {},
             {kNoDisplay + ": Qt's platform plugin \"wayland\" (QT_QPA_PLATFORM=\"wayland\") "
                           "could not open its display (DISPLAY=\":",
              "WAYLAND_DISPLAY unset)", "or unset QT_QPA_PLATFORM"},
             {"qt.qpa", "Reinstalling", "Qt has no platform plugin"},
             "wayland"},
        Case{"AnX11PluginNamedForAnX11DisplayNobodyServes",
             {},
             Case::Display::unservedX11,
             1,
             {},
             {kNoDisplay + ": Qt's platform plugin \"xcb\" (QT_QPA_PLATFORM=\"xcb\") could not "
                           "open its display (DISPLAY=\":"},
             kQtWordsBeforeTheDisplay,
             "xcb"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace command_line_test
}  // namespace sayl
