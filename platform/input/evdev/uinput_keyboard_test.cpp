#include "platform/input/evdev/uinput_keyboard.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/input/modifier_flags.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_record.h"
#include "platform/testing/scoped_environment.h"

namespace platform::input::evdev {
namespace {

std::optional<XkbKeymap> layout(const char* name) {
  platform::testing::ScopedEnvironment environment;
  environment.set("XKB_DEFAULT_LAYOUT", std::string(name));
  return XkbKeymap::fromEnvironment();
}

// The user's keyboard and Sayl's uinput device as the kernel and the compositor take them. A key
// event written on the device passes only when it changes that device's own key state: a release
// of a key it does not hold and a press of one it holds go nowhere. The compositor reads each key
// that passes under the modifiers and locks of both keyboards together, a key held on both
// counting once; the focused window gets its text, or a shortcut where Ctrl, Alt or Super is in
// effect.
class Seat {
 public:
  explicit Seat(const XkbKeymap& layout) : state_(layout.newState()) {}
  ~Seat() { xkb_state_unref(state_); }
  Seat(const Seat&) = delete;
  Seat& operator=(const Seat&) = delete;

  void userPresses(std::uint32_t key) {
    if (userDown_.insert(key).second && !ownDown_.contains(key)) update(key, true);
  }
  void userReleases(std::uint32_t key) {
    if (userDown_.erase(key) > 0 && !ownDown_.contains(key)) update(key, false);
  }
  // The written event fails once, at the write with this index (0 is the first).
  void failWriteAt(std::size_t index) { failAt_ = index; }

  bool write(std::uint32_t key, bool down) {
    if (writes_++ == failAt_) return false;
    if (ownDown_.contains(key) == down) return true;
    if (down) {
      ownDown_.insert(key);
    } else {
      ownDown_.erase(key);
    }
    passed_.push_back({key, down});
    if (!userDown_.contains(key)) update(key, down);
    return true;
  }

  std::vector<std::uint32_t> userModifiers() const {
    std::vector<std::uint32_t> held;
    for (std::uint32_t key : userDown_) {
      if (modifierFlagForKeyCode(key) && key != KEY_CAPSLOCK) held.push_back(key);
    }
    return held;
  }
  bool capsLockOn() const {
    return xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_CAPS, XKB_STATE_MODS_LOCKED) > 0;
  }

  const std::string& text() const { return text_; }
  const std::vector<std::string>& shortcuts() const { return shortcuts_; }
  const std::vector<KeyStroke>& passed() const { return passed_; }
  const std::set<std::uint32_t>& ownDown() const { return ownDown_; }

 private:
  void update(std::uint32_t key, bool down) {
    const xkb_keycode_t code = key + 8;
    if (down && !modifierFlagForKeyCode(key)) {
      std::string shortcut;
      const std::array<std::pair<const char*, const char*>, 3> modifiers{
          {{XKB_MOD_NAME_CTRL, "Ctrl+"},
           {XKB_MOD_NAME_ALT, "Alt+"},
           {XKB_MOD_NAME_LOGO, "Super+"}}};
      for (const auto& [name, label] : modifiers) {
        if (xkb_state_mod_name_is_active(state_, name, XKB_STATE_MODS_EFFECTIVE) > 0) {
          shortcut += label;
        }
      }
      std::array<char, 64> typed{};
      if (shortcut.empty()) {
        xkb_state_key_get_utf8(state_, code, typed.data(), typed.size());
        text_ += typed.data();
      } else {
        xkb_keysym_get_name(xkb_state_key_get_one_sym(state_, code), typed.data(), typed.size());
        shortcuts_.push_back(shortcut + typed.data());
      }
    }
    xkb_state_update_key(state_, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
  }

  xkb_state* state_;
  std::set<std::uint32_t> userDown_;
  std::set<std::uint32_t> ownDown_;
  std::vector<KeyStroke> passed_;
  std::string text_;
  std::vector<std::string> shortcuts_;
  std::size_t writes_ = 0;
  std::optional<std::size_t> failAt_;
};

class SeatDevice : public KeyDevice {
 public:
  explicit SeatDevice(Seat& seat) : seat_(seat) {}
  bool write(std::uint32_t keyCode, bool down) override { return seat_.write(keyCode, down); }

 private:
  Seat& seat_;
};

class SeatHeldKeys : public HeldKeys {
 public:
  explicit SeatHeldKeys(const Seat& seat) : seat_(seat) {}
  std::vector<std::uint32_t> heldModifiers() override { return seat_.userModifiers(); }
  bool capsLockOn() override { return seat_.capsLockOn(); }

 private:
  const Seat& seat_;
};

// A US layout on both keyboards.
class UinputKeyboardTest : public ::testing::Test {
 protected:
  UinputKeyboard keyboard() {
    return UinputKeyboard(std::make_unique<SeatDevice>(seat_),
                          std::make_unique<SeatHeldKeys>(seat_), layout("us"), nullptr);
  }
  void tapCapsLock() {
    seat_.userPresses(KEY_CAPSLOCK);
    seat_.userReleases(KEY_CAPSLOCK);
  }

  std::optional<XkbKeymap> layout_ = layout("us");
  Seat seat_{*layout_};
};

const std::vector<KeyStroke> kControlV{
    {KEY_LEFTCTRL, true}, {KEY_V, true}, {KEY_V, false}, {KEY_LEFTCTRL, false}};

TEST_F(UinputKeyboardTest, TypesTheTextAsWritten) {
  UinputKeyboard typist = keyboard();
  ASSERT_TRUE(typist.typeText("Hello, World 42"));
  EXPECT_EQ(seat_.text(), "Hello, World 42");
  EXPECT_TRUE(seat_.ownDown().empty());
}

// Caps Lock is the seat's, shared by the keyboards: it is off while the text goes and on again
// after.
TEST_F(UinputKeyboardTest, TypesTheTextAsWrittenWithCapsLockOn) {
  tapCapsLock();
  UinputKeyboard typist = keyboard();
  ASSERT_TRUE(typist.typeText("Ab"));
  EXPECT_EQ(seat_.text(), "Ab");
  EXPECT_TRUE(seat_.capsLockOn());
  EXPECT_TRUE(seat_.ownDown().empty());
}

struct HeldModifierCase {
  const char* name;
  std::uint32_t key;
};

void PrintTo(const HeldModifierCase& test, std::ostream* out) { *out << test.name; }

class UinputKeyboardHeldModifierTest : public UinputKeyboardTest,
                                       public ::testing::WithParamInterface<HeldModifierCase> {};

// A modifier held on the user's keyboard would turn the keys into shortcuts or another level's
// characters, and the device cannot let go of it: nothing is typed, and no key of its own is left
// down.
TEST_P(UinputKeyboardHeldModifierTest, TypesNothingWhileTheUserHoldsAModifier) {
  seat_.userPresses(GetParam().key);
  UinputKeyboard typist = keyboard();
  EXPECT_FALSE(typist.typeText("Ab"));
  EXPECT_TRUE(seat_.passed().empty());
  EXPECT_EQ(seat_.text(), "");
  EXPECT_TRUE(seat_.shortcuts().empty());
}

INSTANTIATE_TEST_SUITE_P(Modifiers, UinputKeyboardHeldModifierTest,
                         ::testing::Values(HeldModifierCase{"RightAlt", KEY_RIGHTALT},
                                           HeldModifierCase{"LeftControl", KEY_LEFTCTRL},
                                           HeldModifierCase{"RightShift", KEY_RIGHTSHIFT},
                                           HeldModifierCase{"LeftSuper", KEY_LEFTMETA}),
                         [](const ::testing::TestParamInfo<HeldModifierCase>& info) {
                           return std::string(info.param.name);
                         });

// Right Alt, the default hot key, is held through a dictation typed live: the pieces are refused
// (the finish pastes them), and once it is let go the paste keys go out as Ctrl+V and nothing
// else, with no key of Sayl's device left down.
TEST_F(UinputKeyboardTest, AfterLiveTypingUnderTheHotKeyThePasteKeysAreExactlyControlV) {
  seat_.userPresses(KEY_RIGHTALT);
  UinputKeyboard typist = keyboard();
  EXPECT_FALSE(typist.typeText("Hello "));
  EXPECT_FALSE(typist.typeText("world. "));
  seat_.userReleases(KEY_RIGHTALT);

  ASSERT_TRUE(typist.postKeys(kControlV));
  EXPECT_EQ(seat_.passed(), kControlV);
  EXPECT_EQ(seat_.shortcuts(), std::vector<std::string>{"Ctrl+v"});
  EXPECT_EQ(seat_.text(), "");
  EXPECT_TRUE(seat_.ownDown().empty());
}

// Keys that press a modifier the user holds come out the same; any other held modifier would
// change them, and they are refused whole.
TEST_F(UinputKeyboardTest, PasteKeysGoOnlyWhereTheModifiersTheUserHoldsAreTheirOwn) {
  UinputKeyboard typist = keyboard();
  seat_.userPresses(KEY_RIGHTALT);
  EXPECT_FALSE(typist.postKeys(kControlV));
  EXPECT_TRUE(seat_.passed().empty());
  seat_.userReleases(KEY_RIGHTALT);

  seat_.userPresses(KEY_RIGHTCTRL);
  ASSERT_TRUE(typist.postKeys(kControlV));
  EXPECT_EQ(seat_.shortcuts(), std::vector<std::string>{"Ctrl+v"});
  EXPECT_TRUE(seat_.ownDown().empty());
}

// A write the device refuses partway (Shift already down for the capital) leaves no key of the
// device down.
TEST_F(UinputKeyboardTest, AWriteRefusedPartwayLeavesNoKeyDown) {
  seat_.failWriteAt(1);
  UinputKeyboard typist = keyboard();
  EXPECT_FALSE(typist.typeText("Ab"));
  EXPECT_TRUE(seat_.ownDown().empty());
  EXPECT_EQ(seat_.passed(),
            (std::vector<KeyStroke>{{KEY_LEFTSHIFT, true}, {KEY_LEFTSHIFT, false}}));
}

// Keys handed over without their releases are let go at the end of the call.
TEST_F(UinputKeyboardTest, KeysPostedWithoutTheirReleasesAreLetGo) {
  UinputKeyboard typist = keyboard();
  const std::vector<KeyStroke> pressOnly{{KEY_LEFTCTRL, true}, {KEY_V, true}};
  ASSERT_TRUE(typist.postKeys(pressOnly));
  EXPECT_TRUE(seat_.ownDown().empty());
  EXPECT_EQ(seat_.shortcuts(), std::vector<std::string>{"Ctrl+v"});
}

struct OffLayoutCase {
  const char* name;
  const char* layout;
  std::string text;
};

class UinputKeyboardOffLayoutTest : public ::testing::TestWithParam<OffLayoutCase> {};

// A character no key of the layout types, at the plain or the Shift level, is refused with the
// whole text and nothing reaches the window: the caller delivers it another way, and says so.
TEST_P(UinputKeyboardOffLayoutTest, RefusesATextWithACharacterOffTheLayoutWhole) {
  const OffLayoutCase& test = GetParam();
  const std::optional<XkbKeymap> keymap = layout(test.layout);
  Seat seat(*keymap);
  UinputKeyboard keyboard(std::make_unique<SeatDevice>(seat), std::make_unique<SeatHeldKeys>(seat),
                          layout(test.layout), nullptr);
  const log::ScopedCaptureSink lines;
  EXPECT_FALSE(keyboard.typeText(test.text));
  EXPECT_TRUE(seat.passed().empty());
  for (const log::LogRecord& record : lines.records()) {
    EXPECT_EQ(record.level, log::Level::debug) << record.message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, UinputKeyboardOffLayoutTest,
    ::testing::Values(OffLayoutCase{"AnAccentOnAUsLayout", "us", "caf\xc3\xa9 open"},
                      OffLayoutCase{"AnUmlautOnAUsLayout", "us",
                                    "\xc3\xbc"
                                    "ber"},
                      OffLayoutCase{"ADashOnAUsLayout", "us", "yes \xe2\x80\x94 no"},
                      OffLayoutCase{"ACurlyApostropheOnAUsLayout", "us", "it\xe2\x80\x99s"},
                      // AltGr's level, which a keyboard of our own does not reach.
                      OffLayoutCase{"AnAtSignOnAGermanLayout", "de", "me@home"},
                      OffLayoutCase{"AnAtSignOnAFrenchLayout", "fr", "me@home"}),
    [](const ::testing::TestParamInfo<OffLayoutCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace platform::input::evdev
