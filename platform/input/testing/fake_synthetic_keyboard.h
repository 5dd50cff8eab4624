#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/input/synthetic_keyboard.h"

namespace platform::input::testing {

// Records what was posted and typed; can be told to fail, as a desktop that refuses synthetic
// input does.
class FakeSyntheticKeyboard : public SyntheticKeyboard {
 public:
  bool postKeys(std::span<const KeyStroke> strokes) override;
  bool typeText(std::string_view text) override;
  bool postNeutralKeyTap() override;

  // postKeys fails from now on (or succeeds again).
  void setPostingFails(bool fails) { postingFails_ = fails; }
  // typeText fails from its `call`-th call on (counting from 1); 0 lets every call succeed.
  void setTypingFailsFromCall(int call) { typingFailsFromCall_ = call; }
  // typeText refuses every text holding `character`, as a layout with no key for it does (empty:
  // none is refused).
  void setRefusedCharacter(std::string character) { refusedCharacter_ = std::move(character); }
  // Called for every stroke posted, e.g. to feed it back into a fake source as synthetic.
  void setOnStroke(std::function<void(const KeyStroke&)> onStroke) {
    onStroke_ = std::move(onStroke);
  }

  const std::vector<KeyStroke>& postedStrokes() const { return strokes_; }
  // Every text typed successfully, one element per call.
  const std::vector<std::string>& typedTexts() const { return typed_; }
  int typeTextCalls() const { return typeTextCalls_; }
  int neutralKeyTaps() const { return neutralKeyTaps_; }

 private:
  bool postingFails_ = false;
  int typingFailsFromCall_ = 0;
  std::string refusedCharacter_;
  int typeTextCalls_ = 0;
  int neutralKeyTaps_ = 0;
  std::function<void(const KeyStroke&)> onStroke_;
  std::vector<KeyStroke> strokes_;
  std::vector<std::string> typed_;
};

}  // namespace platform::input::testing
