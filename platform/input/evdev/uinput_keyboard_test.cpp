#include "platform/input/evdev/uinput_keyboard.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/testing/scoped_environment.h"

namespace platform::input::evdev {
namespace {

// The uinput device as a record of what reached it.
class RecordingKeyDevice : public KeyDevice {
 public:
  explicit RecordingKeyDevice(std::vector<KeyStroke>& written) : written_(written) {}
  bool write(std::uint32_t keyCode, bool down) override {
    written_.push_back({keyCode, down});
    return true;
  }

 private:
  std::vector<KeyStroke>& written_;
};

// The user's keyboards as the test holds them.
class HeldKeysDouble : public HeldKeys {
 public:
  HeldKeysDouble(std::vector<std::uint32_t> modifiers, bool capsLock)
      : modifiers_(std::move(modifiers)), capsLock_(capsLock) {}
  std::vector<std::uint32_t> heldModifiers() override { return modifiers_; }
  bool capsLockOn() override { return capsLock_; }

 private:
  std::vector<std::uint32_t> modifiers_;
  bool capsLock_;
};

std::optional<XkbKeymap> layout(const char* name) {
  platform::testing::ScopedEnvironment environment;
  environment.set("XKB_DEFAULT_LAYOUT", std::string(name));
  return XkbKeymap::fromEnvironment();
}

std::vector<KeyStroke> tap(std::uint32_t key) { return {{key, true}, {key, false}}; }

std::vector<KeyStroke> operator+(std::vector<KeyStroke> first, const std::vector<KeyStroke>& next) {
  first.insert(first.end(), next.begin(), next.end());
  return first;
}

struct HeldCase {
  const char* name;
  std::vector<std::uint32_t> held;
  bool capsLock;
  std::vector<KeyStroke> written;
};

class UinputKeyboardHeldKeysTest : public ::testing::TestWithParam<HeldCase> {};

// "Ab" typed while the user holds keys: what they hold is let go around the text (behind a key
// that types nothing, so a lone Alt opens no menu) and put back after, so the text comes out as
// written.
TEST_P(UinputKeyboardHeldKeysTest, TypesTheTextAsWrittenWhateverTheUserHolds) {
  const HeldCase& test = GetParam();
  std::vector<KeyStroke> written;
  UinputKeyboard keyboard(std::make_unique<RecordingKeyDevice>(written),
                          std::make_unique<HeldKeysDouble>(test.held, test.capsLock), layout("us"),
                          nullptr);
  ASSERT_TRUE(keyboard.typeText("Ab"));
  EXPECT_EQ(written, test.written);
}

const std::vector<KeyStroke> kAb = std::vector<KeyStroke>{{KEY_LEFTSHIFT, true}} + tap(KEY_A) +
                                   std::vector<KeyStroke>{{KEY_LEFTSHIFT, false}} + tap(KEY_B);

INSTANTIATE_TEST_SUITE_P(
    Keyboards, UinputKeyboardHeldKeysTest,
    ::testing::Values(
        HeldCase{"NothingHeld", {}, false, kAb},
        HeldCase{"CapsLockOn", {}, true, tap(KEY_CAPSLOCK) + kAb + tap(KEY_CAPSLOCK)},
        HeldCase{"TheHotKeyHeld",
                 {KEY_RIGHTALT},
                 false,
                 tap(KEY_UNKNOWN) + std::vector<KeyStroke>{{KEY_RIGHTALT, false}} + kAb +
                     std::vector<KeyStroke>{{KEY_RIGHTALT, true}} + tap(KEY_UNKNOWN)},
        HeldCase{"ControlHeldWithCapsLockOn",
                 {KEY_LEFTCTRL},
                 true,
                 tap(KEY_UNKNOWN) + std::vector<KeyStroke>{{KEY_LEFTCTRL, false}} +
                     tap(KEY_CAPSLOCK) + kAb + tap(KEY_CAPSLOCK) +
                     std::vector<KeyStroke>{{KEY_LEFTCTRL, true}} + tap(KEY_UNKNOWN)}),
    [](const ::testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

// The paste keys carry the modifiers they name and no other; Caps Lock changes no shortcut.
TEST(UinputKeyboardTest, PasteKeysGoWithoutTheModifiersTheUserHolds) {
  std::vector<KeyStroke> written;
  UinputKeyboard keyboard(
      std::make_unique<RecordingKeyDevice>(written),
      std::make_unique<HeldKeysDouble>(std::vector<std::uint32_t>{KEY_RIGHTALT}, true),
      layout("us"), nullptr);
  const std::vector<KeyStroke> paste = std::vector<KeyStroke>{{KEY_LEFTCTRL, true}} + tap(KEY_V) +
                                       std::vector<KeyStroke>{{KEY_LEFTCTRL, false}};
  ASSERT_TRUE(keyboard.postKeys(paste));
  const std::vector<KeyStroke> lifted =
      tap(KEY_UNKNOWN) + std::vector<KeyStroke>{{KEY_RIGHTALT, false}};
  const std::vector<KeyStroke> putBack =
      std::vector<KeyStroke>{{KEY_RIGHTALT, true}} + tap(KEY_UNKNOWN);
  EXPECT_EQ(written, lifted + paste + putBack);
}

struct OffLayoutCase {
  const char* name;
  const char* layout;
  std::string text;
};

class UinputKeyboardOffLayoutTest : public ::testing::TestWithParam<OffLayoutCase> {};

// A character no key of the layout types, at the plain or the Shift level, is refused with the
// whole text and nothing reaches the window: the caller delivers it another way.
TEST_P(UinputKeyboardOffLayoutTest, RefusesATextWithACharacterOffTheLayoutWhole) {
  const OffLayoutCase& test = GetParam();
  std::vector<KeyStroke> written;
  UinputKeyboard keyboard(std::make_unique<RecordingKeyDevice>(written),
                          std::make_unique<HeldKeysDouble>(std::vector<std::uint32_t>{}, true),
                          layout(test.layout), nullptr);
  EXPECT_FALSE(keyboard.typeText(test.text));
  EXPECT_TRUE(written.empty());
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
