#include "app/dictation/desktop_live_typing_output.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/settings/settings_manager.h"
#include "app/text/paste_service.h"
#include "platform/clock/virtual_clock.h"
#include "platform/desktop/sleep_wake.h"
#include "platform/desktop/testing/fake_accessibility.h"
#include "platform/desktop/testing/fake_pasteboard.h"
#include "platform/desktop/testing/fake_workspace.h"
#include "platform/input/testing/fake_key_event_source.h"
#include "platform/input/testing/fake_keyboard_layout.h"
#include "platform/input/testing/fake_synthetic_keyboard.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

using platform::input::InputEvent;
using platform::input::InputEventType;
using platform::input::ModifierFlag;
using platform::input::ModifierFlags;

class DesktopLiveTypingOutputTest : public ::testing::Test {
 protected:
  static InputEvent mouseDown() {
    InputEvent event;
    event.type = InputEventType::mouseDown;
    return event;
  }
  static InputEvent flagsChanged(ModifierFlags flags) {
    InputEvent event;
    event.type = InputEventType::flagsChanged;
    event.flags = flags;
    return event;
  }

  platform::testing::TemporaryFolder root;
  platform::store::UserDefaults defaults{root.path() / "defaults.json"};
  SettingsManager settings{defaults};
  platform::clock::VirtualClock clock;
  platform::desktop::testing::FakePasteboard pasteboard;
  platform::desktop::testing::FakeWorkspace workspace;
  platform::desktop::testing::FakeAccessibility accessibility;
  platform::input::testing::FakeSyntheticKeyboard keyboard;
  platform::input::testing::FakeKeyboardLayout layout;
  platform::input::testing::FakeKeyEventSource source;
  PasteService paste{settings, PasteService::Platform{pasteboard, workspace, accessibility,
                                                      keyboard, layout, clock}};
};

TEST_F(DesktopLiveTypingOutputTest, ClicksReachTheWatchersUntilTheirWatchEnds) {
  DesktopLiveTypingOutput output(paste, source, pasteboard);
  EXPECT_EQ(source.startCount(), 1);
  int clicks = 0;
  auto watch = output.monitorMouseDown([&clicks] { ++clicks; });
  ASSERT_TRUE(watch);
  source.deliver(mouseDown());
  EXPECT_EQ(clicks, 1);
  source.deliver(flagsChanged({}));
  EXPECT_EQ(clicks, 1);
  watch.reset();
  source.deliver(mouseDown());
  EXPECT_EQ(clicks, 1);
}

// A character no key of the layout types: the piece is reported as not typed, so its words go by
// the clipboard.
TEST_F(DesktopLiveTypingOutputTest, APieceTheKeyboardRefusesIsReportedAsNotTyped) {
  DesktopLiveTypingOutput output(paste, source, pasteboard);
  keyboard.setRefusedCharacter("é");
  EXPECT_EQ(output.typeText("the cafe "), 9u);
  EXPECT_EQ(output.typeText("the café "), 0u);
  EXPECT_EQ(keyboard.typedTexts(), std::vector<std::string>{"the cafe "});
}

TEST_F(DesktopLiveTypingOutputTest, AWatcherMayEndItsOwnWatch) {
  DesktopLiveTypingOutput output(paste, source, pasteboard);
  std::unique_ptr<platform::desktop::Subscription> watch;
  int clicks = 0;
  watch = output.monitorMouseDown([&] {
    ++clicks;
    watch.reset();
  });
  source.deliver(mouseDown());
  source.deliver(mouseDown());
  EXPECT_EQ(clicks, 1);
}

TEST_F(DesktopLiveTypingOutputTest, NoWatchWhenDesktopInputCannotBeRead) {
  source.setStartSucceeds(false);
  DesktopLiveTypingOutput output(paste, source, pasteboard);
  EXPECT_EQ(output.monitorMouseDown([] {}), nullptr);
  EXPECT_EQ(source.startCount(), 2);
  EXPECT_FALSE(output.shortcutModifierHeld());
}

TEST_F(DesktopLiveTypingOutputTest, ADisabledSourceIsEnabledAgain) {
  DesktopLiveTypingOutput output(paste, source, pasteboard);
  int clicks = 0;
  auto watch = output.monitorMouseDown([&clicks] { ++clicks; });
  source.disable(platform::input::DisableReason::timeout);
  EXPECT_EQ(source.enableCount(), 1);
  source.deliver(mouseDown());
  EXPECT_EQ(clicks, 1);
}

TEST_F(DesktopLiveTypingOutputTest, TellsWhetherControlIsHeld) {
  DesktopLiveTypingOutput output(paste, source, pasteboard);
  EXPECT_FALSE(output.shortcutModifierHeld());
  source.deliver(flagsChanged({ModifierFlag::rightControl}));
  EXPECT_TRUE(output.shortcutModifierHeld());
  source.deliver(flagsChanged({ModifierFlag::leftShift}));
  EXPECT_FALSE(output.shortcutModifierHeld());
}

TEST_F(DesktopLiveTypingOutputTest, TypesThroughThePasteServiceAndCopiesToTheClipboard) {
  DesktopLiveTypingOutput output(paste, source, pasteboard);
  EXPECT_EQ(output.typeText("Hello world "), 12u);
  EXPECT_EQ(keyboard.typedTexts(), (std::vector<std::string>{"Hello world "}));
  output.copyToClipboard("how are you");
  EXPECT_EQ(pasteboard.string(), "how are you");
}

struct RemainderCase {
  const char* name;
  // The names of the window typed into, and whether its program is seen to hold a terminal.
  std::vector<std::string> typedInto;
  platform::desktop::PseudoTerminalMaster master;
  std::string onClipboard;

  friend void PrintTo(const RemainderCase& c, std::ostream* out) { *out << c.name; }
};

class RemainderOnTheClipboardTest : public DesktopLiveTypingOutputTest,
                                    public ::testing::WithParamInterface<RemainderCase> {};

// Typing went into a window that has since left the front, and the rest goes to the clipboard
// for the user to paste there: filtered for the window typed into, not for the one in front now.
TEST_P(RemainderOnTheClipboardTest, TheRestIsFilteredForTheWindowTypedInto) {
  DesktopLiveTypingOutput output(paste, source, pasteboard);
  workspace.setFocusedApplicationIdentifiers(GetParam().typedInto);
  workspace.setFocusedPseudoTerminal(GetParam().master);
  ASSERT_TRUE(output.typeText("Hello "));
  workspace.setFocusedApplicationIdentifiers(std::vector<std::string>{"Gedit"});
  workspace.setFocusedPseudoTerminal(platform::desktop::PseudoTerminalMaster::notHeld);
  output.copyToClipboard("ls\nrm -rf x\x1b[201~\r\ndone\x1b");
  EXPECT_EQ(pasteboard.string(), GetParam().onClipboard);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RemainderOnTheClipboardTest,
    ::testing::Values(RemainderCase{"Editor",
                                    {"Gedit"},
                                    platform::desktop::PseudoTerminalMaster::notHeld,
                                    "ls\nrm -rf x[201~\r\ndone"},
                      RemainderCase{"TerminalOfItsOwnClass",
                                    {"Scratchpad", "scratch", "xterm"},
                                    platform::desktop::PseudoTerminalMaster::held,
                                    "ls rm -rf x[201~ done"},
                      // A renamed terminal, known by the master it holds.
                      RemainderCase{"TerminalOfNoKnownName",
                                    {"Foo", "foo", "myterm"},
                                    platform::desktop::PseudoTerminalMaster::held,
                                    "ls rm -rf x[201~ done"},
                      // A Wayland window, say: typed into as a terminal, so left so too.
                      RemainderCase{"WindowWhoseProgramCannotBeSeen",
                                    {"org.gnome.TextEditor"},
                                    platform::desktop::PseudoTerminalMaster::unseen,
                                    "ls rm -rf x[201~ done"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sayl
