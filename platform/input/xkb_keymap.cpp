#include "platform/input/xkb_keymap.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "platform/input/x11/x11_key_codes.h"

namespace platform::input {

using x11::kEvdevOffset;

std::uint32_t keysymForCharacter(char32_t character) {
  switch (character) {
    case U'\n':
    case U'\r':
      return XKB_KEY_Return;
    case U'\t':
      return XKB_KEY_Tab;
    case U'\b':
      return XKB_KEY_BackSpace;
    default:
      return xkb_utf32_to_keysym(character);
  }
}

XkbKeymap::XkbKeymap(xkb_keymap* keymap, std::uint32_t layoutIndex)
    : keymap_(keymap), layoutIndex_(layoutIndex) {}

XkbKeymap::~XkbKeymap() {
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
}

XkbKeymap::XkbKeymap(XkbKeymap&& other) noexcept
    : keymap_(std::exchange(other.keymap_, nullptr)), layoutIndex_(other.layoutIndex_) {}

XkbKeymap& XkbKeymap::operator=(XkbKeymap&& other) noexcept {
  if (this != &other) {
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    keymap_ = std::exchange(other.keymap_, nullptr);
    layoutIndex_ = other.layoutIndex_;
  }
  return *this;
}

std::optional<XkbKeymap> XkbKeymap::fromEnvironment() {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (context == nullptr) return std::nullopt;
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
  xkb_context_unref(context);
  if (keymap == nullptr) return std::nullopt;
  return XkbKeymap(keymap, 0);
}

std::optional<XkbKeymap> XkbKeymap::fromText(const std::string& text) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (context == nullptr) return std::nullopt;
  xkb_keymap* keymap = xkb_keymap_new_from_string(context, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
  xkb_context_unref(context);
  if (keymap == nullptr) return std::nullopt;
  return XkbKeymap(keymap, 0);
}

std::string XkbKeymap::text() const {
  char* text = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
  if (text == nullptr) return {};
  std::string result(text);
  std::free(text);
  return result;
}

std::vector<std::uint32_t> XkbKeymap::emptyKeyCodes() const {
  std::vector<std::uint32_t> codes;
  const xkb_keycode_t maximum = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap_), 255);
  for (xkb_keycode_t code = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap_), kEvdevOffset);
       code <= maximum; ++code) {
    if (xkb_keymap_num_layouts_for_key(keymap_, code) == 0) codes.push_back(code - kEvdevOffset);
  }
  return codes;
}

std::optional<std::string> XkbKeymap::keyName(std::uint32_t keyCode) const {
  const char* name = xkb_keymap_key_get_name(keymap_, keyCode + kEvdevOffset);
  if (name == nullptr) return std::nullopt;
  return std::string(name);
}

xkb_state* XkbKeymap::newState() const { return xkb_state_new(keymap_); }

std::optional<KeyLabel> XkbKeymap::labelForKeyCode(std::uint32_t keyCode) const {
  const xkb_keysym_t* symbols = nullptr;
  const int count =
      xkb_keymap_key_get_syms_by_level(keymap_, keyCode + kEvdevOffset, layoutIndex_, 0, &symbols);
  if (count <= 0 || symbols[0] == XKB_KEY_NoSymbol) return std::nullopt;
  std::array<char, 64> name{};
  xkb_keysym_get_name(symbols[0], name.data(), name.size());
  std::array<char, 16> text{};
  const int length = xkb_keysym_to_utf8(symbols[0], text.data(), text.size());
  KeyLabel label{name.data(), ""};
  // Keys that type control characters (Return, Tab, Escape) type no text of their own.
  if (length > 1 && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f) {
    label.text = text.data();
  }
  return label;
}

std::optional<std::uint32_t> XkbKeymap::keyCodeForCharacter(char32_t character) const {
  const std::optional<Position> position = find(xkb_utf32_to_keysym(character));
  if (!position || position->level != 0) return std::nullopt;
  return position->keyCode;
}

std::optional<XkbKeymap::Position> XkbKeymap::find(std::uint32_t keysym) const {
  if (keysym == XKB_KEY_NoSymbol) return std::nullopt;
  const xkb_keycode_t minimum = xkb_keymap_min_keycode(keymap_);
  const xkb_keycode_t maximum = xkb_keymap_max_keycode(keymap_);
  for (std::uint32_t level = 0; level < 2; ++level) {
    for (xkb_keycode_t code = minimum; code <= maximum; ++code) {
      if (code < kEvdevOffset) continue;
      const xkb_keysym_t* symbols = nullptr;
      const int count =
          xkb_keymap_key_get_syms_by_level(keymap_, code, layoutIndex_, level, &symbols);
      for (int index = 0; index < count; ++index) {
        if (symbols[index] == keysym) return Position{code - kEvdevOffset, level};
      }
    }
  }
  return std::nullopt;
}

}  // namespace platform::input
