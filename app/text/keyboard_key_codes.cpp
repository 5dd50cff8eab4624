#include "app/text/keyboard_key_codes.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "platform/input/keyboard_layout.h"
#include "platform/text/utf8.h"

namespace sayl {
namespace {

using Code = std::uint32_t;

// The standard US layout. Where two codes name one key (Insert and Help, both keypad commas),
// the first is the one a key is pressed as.
constexpr std::array<std::pair<Code, KeyboardKey>, 108> usKeys{{
    {KEY_A, KeyboardKey::a},
    {KEY_S, KeyboardKey::s},
    {KEY_D, KeyboardKey::d},
    {KEY_F, KeyboardKey::f},
    {KEY_H, KeyboardKey::h},
    {KEY_G, KeyboardKey::g},
    {KEY_Z, KeyboardKey::z},
    {KEY_X, KeyboardKey::x},
    {KEY_C, KeyboardKey::c},
    {KEY_V, KeyboardKey::v},
    {KEY_B, KeyboardKey::b},
    {KEY_Q, KeyboardKey::q},
    {KEY_W, KeyboardKey::w},
    {KEY_E, KeyboardKey::e},
    {KEY_R, KeyboardKey::r},
    {KEY_Y, KeyboardKey::y},
    {KEY_T, KeyboardKey::t},
    {KEY_1, KeyboardKey::one},
    {KEY_2, KeyboardKey::two},
    {KEY_3, KeyboardKey::three},
    {KEY_4, KeyboardKey::four},
    {KEY_6, KeyboardKey::six},
    {KEY_5, KeyboardKey::five},
    {KEY_EQUAL, KeyboardKey::equal},
    {KEY_9, KeyboardKey::nine},
    {KEY_7, KeyboardKey::seven},
    {KEY_MINUS, KeyboardKey::minus},
    {KEY_8, KeyboardKey::eight},
    {KEY_0, KeyboardKey::zero},
    {KEY_RIGHTBRACE, KeyboardKey::rightBracket},
    {KEY_O, KeyboardKey::o},
    {KEY_U, KeyboardKey::u},
    {KEY_LEFTBRACE, KeyboardKey::leftBracket},
    {KEY_I, KeyboardKey::i},
    {KEY_P, KeyboardKey::p},
    {KEY_L, KeyboardKey::l},
    {KEY_J, KeyboardKey::j},
    {KEY_APOSTROPHE, KeyboardKey::quote},
    {KEY_K, KeyboardKey::k},
    {KEY_SEMICOLON, KeyboardKey::semicolon},
    {KEY_BACKSLASH, KeyboardKey::backslash},
    {KEY_COMMA, KeyboardKey::comma},
    {KEY_SLASH, KeyboardKey::slash},
    {KEY_N, KeyboardKey::n},
    {KEY_M, KeyboardKey::m},
    {KEY_DOT, KeyboardKey::period},
    {KEY_GRAVE, KeyboardKey::grave},
    {KEY_KPDOT, KeyboardKey::keypadDecimal},
    {KEY_KPASTERISK, KeyboardKey::keypadMultiply},
    {KEY_KPPLUS, KeyboardKey::keypadPlus},
    {KEY_NUMLOCK, KeyboardKey::keypadClear},  // the Clear key sits where Num Lock is
    {KEY_KPSLASH, KeyboardKey::keypadDivide},
    {KEY_KPENTER, KeyboardKey::keypadEnter},
    {KEY_KPMINUS, KeyboardKey::keypadMinus},
    {KEY_KPEQUAL, KeyboardKey::keypadEquals},
    {KEY_KP0, KeyboardKey::keypadZero},
    {KEY_KP1, KeyboardKey::keypadOne},
    {KEY_KP2, KeyboardKey::keypadTwo},
    {KEY_KP3, KeyboardKey::keypadThree},
    {KEY_KP4, KeyboardKey::keypadFour},
    {KEY_KP5, KeyboardKey::keypadFive},
    {KEY_KP6, KeyboardKey::keypadSix},
    {KEY_KP7, KeyboardKey::keypadSeven},
    {KEY_KP8, KeyboardKey::keypadEight},
    {KEY_KP9, KeyboardKey::keypadNine},
    {KEY_ENTER, KeyboardKey::return_},
    {KEY_TAB, KeyboardKey::tab},
    {KEY_SPACE, KeyboardKey::space},
    {KEY_BACKSPACE, KeyboardKey::delete_},
    {KEY_ESC, KeyboardKey::escape},
    {KEY_F17, KeyboardKey::f17},
    {KEY_F18, KeyboardKey::f18},
    {KEY_F19, KeyboardKey::f19},
    {KEY_F20, KeyboardKey::f20},
    {KEY_F5, KeyboardKey::f5},
    {KEY_F6, KeyboardKey::f6},
    {KEY_F7, KeyboardKey::f7},
    {KEY_F3, KeyboardKey::f3},
    {KEY_F8, KeyboardKey::f8},
    {KEY_F9, KeyboardKey::f9},
    {KEY_F11, KeyboardKey::f11},
    {KEY_F13, KeyboardKey::f13},
    {KEY_F16, KeyboardKey::f16},
    {KEY_F14, KeyboardKey::f14},
    {KEY_F10, KeyboardKey::f10},
    {KEY_F12, KeyboardKey::f12},
    {KEY_F15, KeyboardKey::f15},
    {KEY_INSERT, KeyboardKey::help},  // Help sits where Insert is
    {KEY_HELP, KeyboardKey::help},
    {KEY_HOME, KeyboardKey::home},
    {KEY_PAGEUP, KeyboardKey::pageUp},
    {KEY_DELETE, KeyboardKey::forwardDelete},
    {KEY_F4, KeyboardKey::f4},
    {KEY_END, KeyboardKey::end},
    {KEY_F2, KeyboardKey::f2},
    {KEY_PAGEDOWN, KeyboardKey::pageDown},
    {KEY_F1, KeyboardKey::f1},
    {KEY_LEFT, KeyboardKey::leftArrow},
    {KEY_RIGHT, KeyboardKey::rightArrow},
    {KEY_DOWN, KeyboardKey::downArrow},
    {KEY_UP, KeyboardKey::upArrow},
    {KEY_YEN, KeyboardKey::yen},
    {KEY_RO, KeyboardKey::underscore},  // the JIS "_ ろ" key
    {KEY_KPJPCOMMA, KeyboardKey::keypadComma},
    {KEY_KPCOMMA, KeyboardKey::keypadComma},
    {KEY_HANJA, KeyboardKey::eisu},     // LANG2
    {KEY_HANGEUL, KeyboardKey::kana},   // LANG1
    {KEY_102ND, KeyboardKey::section},  // the ISO key beside the left Shift
}};

// The keys that type a character, with the character.
constexpr std::array<std::pair<KeyboardKey, char32_t>, 53> characterKeys{{
    {KeyboardKey::a, U'a'},
    {KeyboardKey::s, U's'},
    {KeyboardKey::d, U'd'},
    {KeyboardKey::f, U'f'},
    {KeyboardKey::h, U'h'},
    {KeyboardKey::g, U'g'},
    {KeyboardKey::z, U'z'},
    {KeyboardKey::x, U'x'},
    {KeyboardKey::c, U'c'},
    {KeyboardKey::v, U'v'},
    {KeyboardKey::b, U'b'},
    {KeyboardKey::q, U'q'},
    {KeyboardKey::w, U'w'},
    {KeyboardKey::e, U'e'},
    {KeyboardKey::r, U'r'},
    {KeyboardKey::y, U'y'},
    {KeyboardKey::t, U't'},
    {KeyboardKey::one, U'1'},
    {KeyboardKey::two, U'2'},
    {KeyboardKey::three, U'3'},
    {KeyboardKey::four, U'4'},
    {KeyboardKey::six, U'6'},
    {KeyboardKey::five, U'5'},
    {KeyboardKey::equal, U'='},
    {KeyboardKey::nine, U'9'},
    {KeyboardKey::seven, U'7'},
    {KeyboardKey::minus, U'-'},
    {KeyboardKey::eight, U'8'},
    {KeyboardKey::zero, U'0'},
    {KeyboardKey::rightBracket, U']'},
    {KeyboardKey::o, U'o'},
    {KeyboardKey::u, U'u'},
    {KeyboardKey::leftBracket, U'['},
    {KeyboardKey::i, U'i'},
    {KeyboardKey::p, U'p'},
    {KeyboardKey::l, U'l'},
    {KeyboardKey::j, U'j'},
    {KeyboardKey::quote, U'\''},
    {KeyboardKey::k, U'k'},
    {KeyboardKey::semicolon, U';'},
    {KeyboardKey::backslash, U'\\'},
    {KeyboardKey::comma, U','},
    {KeyboardKey::slash, U'/'},
    {KeyboardKey::n, U'n'},
    {KeyboardKey::m, U'm'},
    {KeyboardKey::period, U'.'},
    {KeyboardKey::grave, U'`'},
    {KeyboardKey::yen, U'\u00A5'},
    {KeyboardKey::underscore, U'_'},
    {KeyboardKey::atSign, U'@'},
    {KeyboardKey::caret, U'^'},
    {KeyboardKey::colon, U':'},
    {KeyboardKey::section, U'\u00A7'},
}};

// UTF-8 of one character to the code point; none for anything but exactly one character.
std::optional<char32_t> singleCodePoint(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const platform::text::Utf8Character character = platform::text::utf8CharacterAt(text, 0);
  if (!character.wellFormed || character.length != text.size()) return std::nullopt;
  return character.scalar;
}

std::optional<KeyboardKey> keyTypingCharacter(std::string_view text) {
  std::optional<char32_t> point = singleCodePoint(text);
  if (!point) return std::nullopt;
  if (*point >= U'A' && *point <= U'Z') *point += U'a' - U'A';
  for (const auto& [key, character] : characterKeys) {
    if (character == *point) return key;
  }
  return std::nullopt;
}

std::optional<char32_t> characterOf(KeyboardKey key) {
  for (const auto& [candidate, character] : characterKeys) {
    if (candidate == key) return character;
  }
  return std::nullopt;
}

// Keys whose place on the keyboard the layout decides: the ones that type characters on the
// US layout. The keypad types digits too, but stays the keypad whatever the layout.
bool isCharacterPosition(Code code) {
  const auto key = usKeyboardKeyForKeyCode(code);
  return key && characterOf(*key).has_value();
}

}  // namespace
std::optional<KeyboardKey> usKeyboardKeyForKeyCode(std::uint32_t keyCode) {
  const auto found = std::find_if(usKeys.begin(), usKeys.end(),
                                  [keyCode](const auto& entry) { return entry.first == keyCode; });
  if (found == usKeys.end()) return std::nullopt;
  return found->second;
}

std::optional<std::uint32_t> usKeyCodeForKeyboardKey(KeyboardKey key) {
  const auto found = std::find_if(usKeys.begin(), usKeys.end(),
                                  [key](const auto& entry) { return entry.second == key; });
  if (found == usKeys.end()) return std::nullopt;
  return found->first;
}

std::optional<KeyboardKey> keyboardKeyForKeyCode(std::uint32_t keyCode,
                                                 platform::input::KeyboardLayout& layout) {
  if (isCharacterPosition(keyCode)) {
    if (const auto label = layout.labelForKeyCode(keyCode)) {
      if (const auto key = keyTypingCharacter(label->text)) return key;
    }
  }
  return usKeyboardKeyForKeyCode(keyCode);
}

std::optional<std::uint32_t> keyCodeForKeyboardKey(KeyboardKey key,
                                                   platform::input::KeyboardLayout& layout) {
  if (const auto character = characterOf(key)) {
    const auto code = layout.keyCodeForCharacter(*character);
    if (code && isCharacterPosition(*code)) return code;
  }
  return usKeyCodeForKeyboardKey(key);
}

}  // namespace sayl
