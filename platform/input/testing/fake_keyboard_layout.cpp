#include "platform/input/testing/fake_keyboard_layout.h"

#include <linux/input-event-codes.h>

#include <array>
#include <string>
#include <utility>

namespace platform::input::testing {
namespace {

const std::array<std::pair<std::uint32_t, char>, 36> kUsCharacters{{
    {KEY_A, 'a'}, {KEY_B, 'b'}, {KEY_C, 'c'}, {KEY_D, 'd'}, {KEY_E, 'e'}, {KEY_F, 'f'},
    {KEY_G, 'g'}, {KEY_H, 'h'}, {KEY_I, 'i'}, {KEY_J, 'j'}, {KEY_K, 'k'}, {KEY_L, 'l'},
    {KEY_M, 'm'}, {KEY_N, 'n'}, {KEY_O, 'o'}, {KEY_P, 'p'}, {KEY_Q, 'q'}, {KEY_R, 'r'},
    {KEY_S, 's'}, {KEY_T, 't'}, {KEY_U, 'u'}, {KEY_V, 'v'}, {KEY_W, 'w'}, {KEY_X, 'x'},
    {KEY_Y, 'y'}, {KEY_Z, 'z'}, {KEY_1, '1'}, {KEY_2, '2'}, {KEY_3, '3'}, {KEY_4, '4'},
    {KEY_5, '5'}, {KEY_6, '6'}, {KEY_7, '7'}, {KEY_8, '8'}, {KEY_9, '9'}, {KEY_0, '0'},
}};

const std::array<std::pair<std::uint32_t, const char*>, 20> kUsNamedKeys{{
    {KEY_ENTER, "Return"}, {KEY_ESC, "Escape"},  {KEY_TAB, "Tab"}, {KEY_BACKSPACE, "BackSpace"},
    {KEY_F1, "F1"},        {KEY_F2, "F2"},       {KEY_F3, "F3"},   {KEY_F4, "F4"},
    {KEY_F5, "F5"},        {KEY_F6, "F6"},       {KEY_F7, "F7"},   {KEY_F8, "F8"},
    {KEY_F9, "F9"},        {KEY_F10, "F10"},     {KEY_F11, "F11"}, {KEY_F12, "F12"},
    {KEY_LEFT, "Left"},    {KEY_RIGHT, "Right"}, {KEY_UP, "Up"},   {KEY_DOWN, "Down"},
}};

}  // namespace

FakeKeyboardLayout::FakeKeyboardLayout() {
  for (const auto& [code, character] : kUsCharacters) {
    setLabel(code, KeyLabel{std::string(1, character), std::string(1, character)});
  }
  for (const auto& [code, name] : kUsNamedKeys) setLabel(code, KeyLabel{name, ""});
  setLabel(KEY_SPACE, KeyLabel{"space", " "});
}

std::optional<KeyLabel> FakeKeyboardLayout::labelForKeyCode(std::uint32_t keyCode) {
  const auto found = labels_.find(keyCode);
  if (found == labels_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::uint32_t> FakeKeyboardLayout::keyCodeForCharacter(char32_t character) {
  // The fake's characters are ASCII, so comparing the one-byte text is enough.
  if (character > 0x7f) return std::nullopt;
  const std::string text(1, static_cast<char>(character));
  for (const auto& [code, label] : labels_) {
    if (label.text == text) return code;
  }
  return std::nullopt;
}

void FakeKeyboardLayout::setLabel(std::uint32_t keyCode, KeyLabel label) {
  labels_[keyCode] = std::move(label);
}

void FakeKeyboardLayout::removeKey(std::uint32_t keyCode) { labels_.erase(keyCode); }

void FakeKeyboardLayout::clear() { labels_.clear(); }

}  // namespace platform::input::testing
