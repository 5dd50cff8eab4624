#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sayl {

// The physical keys a hot key can use, in the keyboard-layout package's order. Stored hot keys
// name their key by raw value, so neither the names nor the order may change. The cases that
// collide with C++ keywords carry a trailing underscore; their raw values do not.
enum class KeyboardKey {
  a,
  s,
  d,
  f,
  h,
  g,
  z,
  x,
  c,
  v,
  b,
  q,
  w,
  e,
  r,
  y,
  t,
  one,
  two,
  three,
  four,
  six,
  five,
  equal,
  nine,
  seven,
  minus,
  eight,
  zero,
  rightBracket,
  o,
  u,
  leftBracket,
  i,
  p,
  l,
  j,
  quote,
  k,
  semicolon,
  backslash,
  comma,
  slash,
  n,
  m,
  period,
  grave,
  keypadDecimal,
  keypadMultiply,
  keypadPlus,
  keypadClear,
  keypadDivide,
  keypadEnter,
  keypadMinus,
  keypadEquals,
  keypadZero,
  keypadOne,
  keypadTwo,
  keypadThree,
  keypadFour,
  keypadFive,
  keypadSix,
  keypadSeven,
  keypadEight,
  keypadNine,
  return_,
  tab,
  space,
  delete_,
  escape,
  f17,
  f18,
  f19,
  f20,
  f5,
  f6,
  f7,
  f3,
  f8,
  f9,
  f11,
  f13,
  f16,
  f14,
  f10,
  f12,
  f15,
  help,
  home,
  pageUp,
  forwardDelete,
  f4,
  end,
  f2,
  pageDown,
  f1,
  leftArrow,
  rightArrow,
  downArrow,
  upArrow,
  yen,
  underscore,
  keypadComma,
  eisu,
  kana,
  atSign,
  caret,
  colon,
  section
};

inline constexpr std::size_t keyboardKeyCount = 109;

// Every key in declaration order.
std::span<const KeyboardKey, keyboardKeyCount> allKeyboardKeys();

std::string_view rawValue(KeyboardKey key);
std::optional<KeyboardKey> keyboardKeyFromRawValue(std::string_view raw);

// The text that shows one key in a hot key: "A", "1", "␣", "←", "F5", "RETURN".
std::string keyDisplayName(KeyboardKey key);

}  // namespace sayl
