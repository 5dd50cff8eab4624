#include "app/text/paste_keys.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <array>

namespace sayl {
namespace {

struct TerminalEmulator {
  std::string_view identifier;
  PasteKeys keys;
};

// The terminal emulators by every name their windows go by: the X11 window class, the Wayland
// application id, and the program the window's process runs or was started as, which gives a
// terminal away whatever class its user gave its window. Each row holds the emulator's default
// keys for a paste; where its keys are not known for sure, Shift+Insert, which these take, with
// both selections lent.
constexpr auto kTerminalEmulators = std::to_array<TerminalEmulator>({
    {"xterm", PasteKeys::shiftInsert},
    {"uxterm", PasteKeys::shiftInsert},
    {"kterm", PasteKeys::shiftInsert},
    {"rxvt", PasteKeys::shiftInsert},
    {"urxvt", PasteKeys::shiftInsert},
    {"rxvt-unicode", PasteKeys::shiftInsert},
    // The daemon whose windows urxvtc opens.
    {"urxvtd", PasteKeys::shiftInsert},
    {"aterm", PasteKeys::shiftInsert},
    {"mrxvt", PasteKeys::shiftInsert},
    {"eterm", PasteKeys::shiftInsert},
    {"mlterm", PasteKeys::shiftInsert},
    {"putty", PasteKeys::shiftInsert},
    {"pterm", PasteKeys::shiftInsert},
    {"gnome-terminal", PasteKeys::controlShiftV},
    {"gnome-terminal-server", PasteKeys::controlShiftV},
    {"org.gnome.Terminal", PasteKeys::controlShiftV},
    {"kgx", PasteKeys::controlShiftV},
    {"org.gnome.Console", PasteKeys::controlShiftV},
    {"ptyxis", PasteKeys::controlShiftV},
    {"org.gnome.Ptyxis", PasteKeys::controlShiftV},
    {"konsole", PasteKeys::controlShiftV},
    {"org.kde.konsole", PasteKeys::controlShiftV},
    {"yakuake", PasteKeys::controlShiftV},
    {"org.kde.yakuake", PasteKeys::controlShiftV},
    {"xfce4-terminal", PasteKeys::controlShiftV},
    {"org.xfce.terminal", PasteKeys::controlShiftV},
    {"mate-terminal", PasteKeys::controlShiftV},
    {"lxterminal", PasteKeys::controlShiftV},
    {"qterminal", PasteKeys::controlShiftV},
    {"roxterm", PasteKeys::controlShiftV},
    {"tilix", PasteKeys::controlShiftV},
    {"com.gexperts.Tilix", PasteKeys::controlShiftV},
    {"terminator", PasteKeys::controlShiftV},
    {"kitty", PasteKeys::controlShiftV},
    {"alacritty", PasteKeys::controlShiftV},
    {"foot", PasteKeys::controlShiftV},
    {"footclient", PasteKeys::controlShiftV},
    {"wezterm", PasteKeys::controlShiftV},
    {"wezterm-gui", PasteKeys::controlShiftV},
    {"org.wezfurlong.wezterm", PasteKeys::controlShiftV},
    {"ghostty", PasteKeys::controlShiftV},
    {"com.mitchellh.ghostty", PasteKeys::controlShiftV},
    {"st", PasteKeys::controlShiftV},
    {"st-256color", PasteKeys::controlShiftV},
    {"terminology", PasteKeys::controlShiftV},
    {"sakura", PasteKeys::controlShiftV},
    {"guake", PasteKeys::controlShiftV},
    {"tilda", PasteKeys::controlShiftV},
    {"cool-retro-term", PasteKeys::controlShiftV},
    {"termite", PasteKeys::controlShiftV},
    {"lilyterm", PasteKeys::controlShiftV},
    {"zutty", PasteKeys::controlShiftV},
    {"contour", PasteKeys::controlShiftV},
    {"rio", PasteKeys::controlShiftV},
    {"deepin-terminal", PasteKeys::controlShiftV},
    {"io.elementary.terminal", PasteKeys::controlShiftV},
    {"com.raggesilver.BlackBox", PasteKeys::controlShiftV},
    {"cosmic-term", PasteKeys::controlShiftV},
    {"com.system76.CosmicTerm", PasteKeys::controlShiftV},
    {"tabby", PasteKeys::controlShiftV},
    {"hyper", PasteKeys::controlShiftV},
});

// Window classes and application ids are ASCII, so ASCII case is all there is to ignore.
char asciiLower(char character) {
  return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                              : character;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

const TerminalEmulator* terminalEmulator(std::string_view applicationIdentifier) {
  const auto terminal = std::find_if(
      kTerminalEmulators.begin(), kTerminalEmulators.end(), [&](const TerminalEmulator& row) {
        return equalIgnoringCase(row.identifier, applicationIdentifier);
      });
  return terminal == kTerminalEmulators.end() ? nullptr : &*terminal;
}

}  // namespace

std::string_view pasteKeysName(PasteKeys keys) {
  switch (keys) {
    case PasteKeys::controlV:
      return "Ctrl+V";
    case PasteKeys::controlShiftV:
      return "Ctrl+Shift+V";
    case PasteKeys::shiftInsert:
      return "Shift+Insert";
  }
  return "Ctrl+V";
}

bool pastesPrimarySelection(PasteKeys keys) { return keys == PasteKeys::shiftInsert; }

PasteKeys pasteKeysFor(std::string_view applicationIdentifier) {
  const TerminalEmulator* terminal = terminalEmulator(applicationIdentifier);
  return terminal == nullptr ? PasteKeys::controlV : terminal->keys;
}

bool isTerminalEmulator(std::string_view applicationIdentifier) {
  return terminalEmulator(applicationIdentifier) != nullptr;
}

std::vector<platform::input::KeyStroke> pasteKeyStrokes(PasteKeys keys, std::uint32_t vKey) {
  switch (keys) {
    case PasteKeys::controlV:
      return {{KEY_LEFTCTRL, true}, {vKey, true}, {vKey, false}, {KEY_LEFTCTRL, false}};
    case PasteKeys::controlShiftV:
      return {{KEY_LEFTCTRL, true}, {KEY_LEFTSHIFT, true},  {vKey, true},
              {vKey, false},        {KEY_LEFTSHIFT, false}, {KEY_LEFTCTRL, false}};
    case PasteKeys::shiftInsert:
      return {
          {KEY_LEFTSHIFT, true}, {KEY_INSERT, true}, {KEY_INSERT, false}, {KEY_LEFTSHIFT, false}};
  }
  return {};
}

}  // namespace sayl
