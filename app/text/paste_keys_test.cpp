#include "app/text/paste_keys.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace sayl {
namespace {

struct IdentifierCase {
  const char* identifier;
  PasteKeys keys;

  friend void PrintTo(const IdentifierCase& c, std::ostream* out) {
    *out << '"' << c.identifier << "\" " << pasteKeysName(c.keys);
  }
};

class PasteKeysForTest : public ::testing::TestWithParam<IdentifierCase> {};

TEST_P(PasteKeysForTest, TerminalsGetTheirOwnKeysAndEverythingElseCtrlV) {
  EXPECT_EQ(pasteKeysFor(GetParam().identifier), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, PasteKeysForTest,
    ::testing::Values(
        // xterm and rxvt by their window classes and program names.
        IdentifierCase{"XTerm", PasteKeys::shiftInsert},
        IdentifierCase{"xterm", PasteKeys::shiftInsert},
        IdentifierCase{"UXTerm", PasteKeys::shiftInsert},
        IdentifierCase{"URxvt", PasteKeys::shiftInsert},
        IdentifierCase{"rxvt-unicode", PasteKeys::shiftInsert},
        // Those whose keys are not known for sure take Shift+Insert, with both selections lent.
        IdentifierCase{"Eterm", PasteKeys::shiftInsert},
        IdentifierCase{"mlterm", PasteKeys::shiftInsert},
        IdentifierCase{"Putty", PasteKeys::shiftInsert},
        // The others by window class (X11), application id (Wayland) and program name.
        IdentifierCase{"Gnome-terminal", PasteKeys::controlShiftV},
        IdentifierCase{"org.gnome.Terminal", PasteKeys::controlShiftV},
        IdentifierCase{"gnome-terminal-server", PasteKeys::controlShiftV},
        IdentifierCase{"org.gnome.Console", PasteKeys::controlShiftV},
        IdentifierCase{"Kgx", PasteKeys::controlShiftV},
        IdentifierCase{"konsole", PasteKeys::controlShiftV},
        IdentifierCase{"org.kde.konsole", PasteKeys::controlShiftV},
        IdentifierCase{"Xfce4-terminal", PasteKeys::controlShiftV},
        IdentifierCase{"Mate-terminal", PasteKeys::controlShiftV},
        IdentifierCase{"Lxterminal", PasteKeys::controlShiftV},
        IdentifierCase{"qterminal", PasteKeys::controlShiftV},
        IdentifierCase{"Tilix", PasteKeys::controlShiftV},
        IdentifierCase{"com.gexperts.Tilix", PasteKeys::controlShiftV},
        IdentifierCase{"Terminator", PasteKeys::controlShiftV},
        IdentifierCase{"kitty", PasteKeys::controlShiftV},
        IdentifierCase{"Alacritty", PasteKeys::controlShiftV},
        IdentifierCase{"foot", PasteKeys::controlShiftV},
        IdentifierCase{"footclient", PasteKeys::controlShiftV},
        IdentifierCase{"org.wezfurlong.wezterm", PasteKeys::controlShiftV},
        IdentifierCase{"st-256color", PasteKeys::controlShiftV},
        IdentifierCase{"terminology", PasteKeys::controlShiftV},
        IdentifierCase{"Sakura", PasteKeys::controlShiftV},
        IdentifierCase{"Guake", PasteKeys::controlShiftV},
        IdentifierCase{"Tilda", PasteKeys::controlShiftV},
        IdentifierCase{"Roxterm", PasteKeys::controlShiftV},
        IdentifierCase{"wezterm-gui", PasteKeys::controlShiftV},
        // Ordinary applications.
        IdentifierCase{"firefox", PasteKeys::controlV},
        IdentifierCase{"Gedit", PasteKeys::controlV},
        IdentifierCase{"org.gnome.TextEditor", PasteKeys::controlV},
        IdentifierCase{"libreoffice-writer", PasteKeys::controlV},
        // A name is matched whole: neither a part of a terminal's nor a longer one.
        IdentifierCase{"term", PasteKeys::controlV},
        IdentifierCase{"xterm-editor", PasteKeys::controlV},
        IdentifierCase{"Footnotes", PasteKeys::controlV},
        // Nothing named.
        IdentifierCase{"", PasteKeys::controlV}));

}  // namespace
}  // namespace sayl
