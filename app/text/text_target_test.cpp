#include "app/text/text_target.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/desktop/testing/fake_workspace.h"

namespace sayl {
namespace {

using platform::desktop::PseudoTerminalMaster;

struct TargetCase {
  const char* name;
  // The focused window's names: its class and instance, then its program file and start name.
  std::vector<std::string> names;
  PseudoTerminalMaster master;
  TextTarget target;

  friend void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }
};

class TextTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TextTargetTest, ATerminalIsKnownByWhatItHoldsAndItsKeysByItsNames) {
  platform::desktop::testing::FakeWorkspace workspace;
  workspace.setFocusedApplicationIdentifiers(GetParam().names);
  workspace.setFocusedPseudoTerminal(GetParam().master);
  EXPECT_EQ(textTargetOfFocusedWindow(workspace), GetParam().target);
}

constexpr TextTarget maybeATerminal{true, PasteKeys::shiftInsert, false};

INSTANTIATE_TEST_SUITE_P(
    Windows, TextTargetTest,
    ::testing::Values(
        TargetCase{"AnEditor", {"Gedit", "gedit", "gedit"}, PseudoTerminalMaster::notHeld, {}},
        TargetCase{"XTerm",
                   {"XTerm", "xterm", "xterm"},
                   PseudoTerminalMaster::held,
                   {true, PasteKeys::shiftInsert}},
        // Started through a link of another name, with a class of its own.
        TargetCase{"ATerminalKnownByItsProgramFile",
                   {"Foo", "foo", "kitty", "dropdown"},
                   PseudoTerminalMaster::held,
                   {true, PasteKeys::controlShiftV}},
        // Its program file renamed by a wrapper that starts it under its own name.
        TargetCase{"ATerminalKnownByItsStartName",
                   {"Foo", "foo", ".kitty-wrapped", "kitty"},
                   PseudoTerminalMaster::held,
                   {true, PasteKeys::controlShiftV}},
        // Held to be one, whatever it holds: its line breaks cannot be known to be safe.
        TargetCase{"AWindowThatCallsItselfATerminal",
                   {"XTerm", "xterm", "notes"},
                   PseudoTerminalMaster::notHeld,
                   {true, PasteKeys::shiftInsert}},
        TargetCase{"ATerminalOfNoKnownName",
                   {"Foo", "foo", "myterm"},
                   PseudoTerminalMaster::held,
                   maybeATerminal},
        TargetCase{"AnEditorWithATerminalPanel",
                   {"kate", "kate", "kate"},
                   PseudoTerminalMaster::held,
                   maybeATerminal},
        // Another user's, another machine's, or a window that names no process.
        TargetCase{"AProgramThatCannotBeSeen",
                   {"Gedit", "gedit"},
                   PseudoTerminalMaster::unseen,
                   maybeATerminal},
        // Named by the compositor, its process by nobody.
        TargetCase{"AWaylandTerminal",
                   {"foot"},
                   PseudoTerminalMaster::unseen,
                   {true, PasteKeys::controlShiftV}},
        TargetCase{"AWaylandEditor",
                   {"org.gnome.TextEditor"},
                   PseudoTerminalMaster::unseen,
                   maybeATerminal},
        TargetCase{"AWindowOfNoName", {}, PseudoTerminalMaster::unseen, maybeATerminal}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sayl
