#include "platform/input/testing/fake_synthetic_keyboard.h"

namespace platform::input::testing {

bool FakeSyntheticKeyboard::postKeys(std::span<const KeyStroke> strokes) {
  if (postingFails_) return false;
  for (const KeyStroke& stroke : strokes) {
    strokes_.push_back(stroke);
    if (onStroke_) onStroke_(stroke);
  }
  return true;
}

bool FakeSyntheticKeyboard::postNeutralKeyTap() {
  if (postingFails_) return false;
  ++neutralKeyTaps_;
  return true;
}

bool FakeSyntheticKeyboard::typeText(std::string_view text) {
  ++typeTextCalls_;
  if (typingFailsFromCall_ > 0 && typeTextCalls_ >= typingFailsFromCall_) return false;
  if (!refusedCharacter_.empty() && text.find(refusedCharacter_) != std::string_view::npos) {
    return false;
  }
  typed_.emplace_back(text);
  return true;
}

}  // namespace platform::input::testing
