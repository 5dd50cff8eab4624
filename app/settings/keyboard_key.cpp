#include "app/settings/keyboard_key.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace sayl {
namespace {

constexpr std::array<std::string_view, keyboardKeyCount> rawValues{"a",
                                                                   "s",
                                                                   "d",
                                                                   "f",
                                                                   "h",
                                                                   "g",
                                                                   "z",
                                                                   "x",
                                                                   "c",
                                                                   "v",
                                                                   "b",
                                                                   "q",
                                                                   "w",
                                                                   "e",
                                                                   "r",
                                                                   "y",
                                                                   "t",
                                                                   "one",
                                                                   "two",
                                                                   "three",
                                                                   "four",
                                                                   "six",
                                                                   "five",
                                                                   "equal",
                                                                   "nine",
                                                                   "seven",
                                                                   "minus",
                                                                   "eight",
                                                                   "zero",
                                                                   "rightBracket",
                                                                   "o",
                                                                   "u",
                                                                   "leftBracket",
                                                                   "i",
                                                                   "p",
                                                                   "l",
                                                                   "j",
                                                                   "quote",
                                                                   "k",
                                                                   "semicolon",
                                                                   "backslash",
                                                                   "comma",
                                                                   "slash",
                                                                   "n",
                                                                   "m",
                                                                   "period",
                                                                   "grave",
                                                                   "keypadDecimal",
                                                                   "keypadMultiply",
                                                                   "keypadPlus",
                                                                   "keypadClear",
                                                                   "keypadDivide",
                                                                   "keypadEnter",
                                                                   "keypadMinus",
                                                                   "keypadEquals",
                                                                   "keypadZero",
                                                                   "keypadOne",
                                                                   "keypadTwo",
                                                                   "keypadThree",
                                                                   "keypadFour",
                                                                   "keypadFive",
                                                                   "keypadSix",
                                                                   "keypadSeven",
                                                                   "keypadEight",
                                                                   "keypadNine",
                                                                   "return",
                                                                   "tab",
                                                                   "space",
                                                                   "delete",
                                                                   "escape",
                                                                   "f17",
                                                                   "f18",
                                                                   "f19",
                                                                   "f20",
                                                                   "f5",
                                                                   "f6",
                                                                   "f7",
                                                                   "f3",
                                                                   "f8",
                                                                   "f9",
                                                                   "f11",
                                                                   "f13",
                                                                   "f16",
                                                                   "f14",
                                                                   "f10",
                                                                   "f12",
                                                                   "f15",
                                                                   "help",
                                                                   "home",
                                                                   "pageUp",
                                                                   "forwardDelete",
                                                                   "f4",
                                                                   "end",
                                                                   "f2",
                                                                   "pageDown",
                                                                   "f1",
                                                                   "leftArrow",
                                                                   "rightArrow",
                                                                   "downArrow",
                                                                   "upArrow",
                                                                   "yen",
                                                                   "underscore",
                                                                   "keypadComma",
                                                                   "eisu",
                                                                   "kana",
                                                                   "atSign",
                                                                   "caret",
                                                                   "colon",
                                                                   "section"};

constexpr std::array<KeyboardKey, keyboardKeyCount> makeAllKeys() {
  std::array<KeyboardKey, keyboardKeyCount> keys{};
  for (std::size_t index = 0; index < keys.size(); ++index) {
    keys[index] = static_cast<KeyboardKey>(index);
  }
  return keys;
}

constexpr std::array<KeyboardKey, keyboardKeyCount> allKeys = makeAllKeys();

static_assert(static_cast<std::size_t>(KeyboardKey::section) + 1 == keyboardKeyCount);

}  // namespace

std::span<const KeyboardKey, keyboardKeyCount> allKeyboardKeys() { return allKeys; }

std::string_view rawValue(KeyboardKey key) { return rawValues[static_cast<std::size_t>(key)]; }

std::optional<KeyboardKey> keyboardKeyFromRawValue(std::string_view raw) {
  const auto found = std::find(rawValues.begin(), rawValues.end(), raw);
  if (found == rawValues.end()) return std::nullopt;
  return static_cast<KeyboardKey>(found - rawValues.begin());
}

std::string keyDisplayName(KeyboardKey key) {
  switch (key) {
    case KeyboardKey::one:
      return "1";
    case KeyboardKey::two:
      return "2";
    case KeyboardKey::three:
      return "3";
    case KeyboardKey::four:
      return "4";
    case KeyboardKey::five:
      return "5";
    case KeyboardKey::six:
      return "6";
    case KeyboardKey::seven:
      return "7";
    case KeyboardKey::eight:
      return "8";
    case KeyboardKey::nine:
      return "9";
    case KeyboardKey::zero:
      return "0";
    case KeyboardKey::quote:
      return "\"";
    case KeyboardKey::backslash:
      return "\\";
    case KeyboardKey::comma:
      return ",";
    case KeyboardKey::slash:
      return "/";
    case KeyboardKey::period:
      return ".";
    case KeyboardKey::space:
      return "Space";
    case KeyboardKey::escape:
      return "Esc";
    case KeyboardKey::leftArrow:
      return "←";
    case KeyboardKey::rightArrow:
      return "→";
    case KeyboardKey::downArrow:
      return "↓";
    case KeyboardKey::upArrow:
      return "↑";
    default:
      break;
  }
  std::string text(rawValue(key));
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace sayl
