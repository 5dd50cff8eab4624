#include "platform/desktop/xdg/xdg_autostart_login_item.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "platform/desktop/testing/child_process.h"
#include "platform/files/read_file.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/temporary_folder.h"

namespace platform::desktop {
namespace xdg_autostart_login_item_test {

namespace fs = std::filesystem;
using platform::testing::TemporaryFolder;

XdgAutostartLoginItem::Entry entryRunning(fs::path executable) {
  return {.fileName = "sayl.desktop",
          .name = "Sayl",
          .executable = std::move(executable),
          .icon = "sayl"};
}

// Runs desktop-file-validate on `path`: its exit status and everything it printed.
std::pair<int, std::string> validate(const fs::path& path) {
  const std::string command = "desktop-file-validate '" + path.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  std::string output;
  char buffer[512];
  while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) {
    output.append(buffer, read);
  }
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

struct ExecCase {
  const char* executable;
  // The Exec line as the desktop entry rules want it written.
  const char* execLine;
};

class WrittenEntry : public ::testing::TestWithParam<ExecCase> {};

TEST_P(WrittenEntry, PassesTheDesktopEntryValidatorAndStartsTheExecutable) {
  TemporaryFolder home;
  XdgAutostartLoginItem item(home.path() / "autostart", entryRunning(GetParam().executable));
  item.registerItem();

  EXPECT_EQ(item.status(), LoginItemStatus::enabled);
  const auto [exitStatus, output] = validate(item.path());
  EXPECT_EQ(exitStatus, 0) << output;
  EXPECT_EQ(output, "");
  const std::string text = files::readWholeFile(item.path()).value_or("");
  EXPECT_NE(text.find(std::string("\nExec=") + GetParam().execLine + "\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\nIcon=sayl\n"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Executables, WrittenEntry,
    ::testing::Values(ExecCase{"/usr/bin/sayl", "/usr/bin/sayl"},
                      ExecCase{"/opt/My Apps/sayl", R"("/opt/My Apps/sayl")"},
                      ExecCase{"/home/a$b/`x`/\"q\"/sayl", R"("/home/a\\$b/\\`x\\`/\\"q\\"/sayl")"},
                      ExecCase{R"(/srv/back\slash/sayl)", R"("/srv/back\\\\slash/sayl")"},
                      ExecCase{"/srv/100%/sayl", "/srv/100%%/sayl"}));

struct ProgramCase {
  const char* name;
  // Where the running program is, and what is at the build's install path.
  enum class Running { installed, inTheBuildTree } running;
  enum class Installed { none, program, fileThatDoesNotRun } installed;
  enum class Starts { running, installed } starts;
};

void PrintTo(const ProgramCase& programCase, std::ostream* out) { *out << programCase.name; }

class ProgramToStart : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramToStart, IsTheInstalledProgramWhereverThereIsOne) {
  const ProgramCase& programCase = GetParam();
  TemporaryFolder root;
  const fs::path ownPrefix = root / "opt";
  fs::create_directories(ownPrefix / "bin");
  if (programCase.running == ProgramCase::Running::installed) {
    fs::create_directories(ownPrefix / "share" / "sayl");
  }
  const fs::path running = ownPrefix / "bin" / "sayl";
  const fs::path installed = root / "usr" / "local" / "bin" / "sayl";
  if (programCase.installed != ProgramCase::Installed::none) {
    fs::create_directories(installed.parent_path());
    std::ofstream(installed) << "#!/bin/sh\n";
    fs::permissions(installed, programCase.installed == ProgramCase::Installed::program
                                   ? fs::perms::owner_all
                                   : fs::perms::owner_read | fs::perms::owner_write);
  }

  EXPECT_EQ(XdgAutostartLoginItem::programToStart(running, installed),
            programCase.starts == ProgramCase::Starts::running ? running : installed);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramToStart,
    ::testing::Values(
        ProgramCase{"InstalledBesideAnother", ProgramCase::Running::installed,
                    ProgramCase::Installed::program, ProgramCase::Starts::running},
        ProgramCase{"OfTheBuildTreeWithAnInstalledOne", ProgramCase::Running::inTheBuildTree,
                    ProgramCase::Installed::program, ProgramCase::Starts::installed},
        ProgramCase{"OfTheBuildTreeAlone", ProgramCase::Running::inTheBuildTree,
                    ProgramCase::Installed::none, ProgramCase::Starts::running},
        ProgramCase{"OfTheBuildTreeBesideAFileThatDoesNotRun", ProgramCase::Running::inTheBuildTree,
                    ProgramCase::Installed::fileThatDoesNotRun, ProgramCase::Starts::running}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

// A package upgrade replaces the program file while Sayl runs, and the system then names the
// running program "<path> (deleted)": the entry Sayl writes afterwards names the installed path,
// where the new program is, so the next login still starts Sayl.
TEST(XdgAutostartLoginItemTest, AfterTheProgramFileIsReplacedTheEntryStartsTheInstalledPath) {
  TemporaryFolder root;
  const fs::path program = root / "usr" / "bin" / "sayl";
  fs::create_directories(program.parent_path());
  fs::create_directories(root / "usr" / "share" / "sayl");
  fs::copy_file(SAYL_TEST_LOGIN_ITEM_PROGRAM, program);
  const platform::testing::ScopedEnvironment config("XDG_CONFIG_HOME", (root / "config").string());

  testing::ChildProcess running({program.string(), "{fd}"}, 3);
  ASSERT_EQ(running.readLine(), "ready");
  // As a package manager replaces it: the new file beside the old one, renamed over it.
  fs::path upgrade = program;
  upgrade += ".new";
  fs::copy_file(SAYL_TEST_LOGIN_ITEM_PROGRAM, upgrade);
  fs::rename(upgrade, program);
  ASSERT_EQ(::kill(running.pid(), SIGUSR1), 0);
  ASSERT_EQ(running.readLine(), "registered");

  const fs::path entry = root / "config" / "autostart" / "sayl.desktop";
  const std::string text = files::readWholeFile(entry).value_or("");
  EXPECT_NE(text.find("\nExec=" + program.string() + "\n"), std::string::npos) << text;
  const auto [exitStatus, output] = validate(entry);
  EXPECT_EQ(exitStatus, 0) << output;
}

TEST(XdgAutostartLoginItemTest, UnregisteringRemovesTheEntryAndAnAbsentEntryIsNoError) {
  TemporaryFolder home;
  XdgAutostartLoginItem item(home.path() / "autostart", entryRunning("/usr/bin/sayl"));
  EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
  EXPECT_NO_THROW(item.unregisterItem());

  item.registerItem();
  item.unregisterItem();
  EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
  EXPECT_FALSE(fs::exists(item.path()));
}

TEST(XdgAutostartLoginItemTest, AnAutostartFolderThatIsAPlainFileFailsWithTheReasonInWords) {
  TemporaryFolder home;
  const fs::path folder = home.path() / "autostart";
  std::ofstream(folder) << "not a folder";
  XdgAutostartLoginItem item(folder, entryRunning("/usr/bin/sayl"));

  try {
    item.registerItem();
    FAIL() << "registered through a plain file";
  } catch (const LoginItemError& error) {
    EXPECT_EQ(error.kind(), LoginItemErrorKind::registrationFailed);
    EXPECT_NE(std::string(error.what()).find(folder.string()), std::string::npos) << error.what();
  }
  EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

TEST(XdgAutostartLoginItemTest, AnEntryTheSessionSettingsSwitchedOffCountsAsOff) {
  TemporaryFolder home;
  XdgAutostartLoginItem item(home.path(), entryRunning("/usr/bin/sayl"));
  for (const char* mark : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    std::ofstream(item.path()) << "[Desktop Entry]\nType=Application\nName=Sayl\nExec=sayl\n"
                               << mark << "\n";
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered) << mark;
  }
  fs::remove(item.path());
  fs::create_directory(item.path());
  EXPECT_EQ(item.status(), LoginItemStatus::notRegistered) << "a folder in the entry's place";
}

TEST(XdgAutostartLoginItemTest, TheUserFolderFollowsAnAbsoluteXdgConfigHomeOnly) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string savedValue = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", "/tmp/config-home", 1);
  EXPECT_EQ(XdgAutostartLoginItem::userAutostartFolder(), fs::path("/tmp/config-home/autostart"));
  setenv("XDG_CONFIG_HOME", "relative", 1);
  const char* home = std::getenv("HOME");
  EXPECT_EQ(XdgAutostartLoginItem::userAutostartFolder(),
            fs::path(home ? home : "/") / ".config" / "autostart");
  if (saved) {
    setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace xdg_autostart_login_item_test
}  // namespace platform::desktop
