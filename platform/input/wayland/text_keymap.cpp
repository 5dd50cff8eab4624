#include "platform/input/wayland/text_keymap.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>

#include "platform/input/x11/x11_key_codes.h"
#include "platform/text/number_text.h"

namespace platform::input::wayland {
namespace {

using x11::kEvdevOffset;

// A name for a key the layout does not name, within XKB's four characters.
std::string newKeyName(std::uint32_t keyCode) {
  return "S" + platform::text::integerText(keyCode + kEvdevOffset);
}

// Inserts `lines` before the end of the section that begins with `section` ("xkb_symbols").
bool insertIntoSection(std::string& text, const std::string& section, const std::string& lines) {
  const std::size_t start = text.find(section);
  if (start == std::string::npos) return false;
  const std::size_t end = text.find("\n};", start);
  if (end == std::string::npos) return false;
  text.insert(end + 1, lines);
  return true;
}

}  // namespace

TextKeymap::TextKeymap(const XkbKeymap& layout) : layoutText_(layout.text()) {
  for (std::uint32_t code : layout.emptyKeyCodes()) {
    free_.push_back(EmptyKey{code, layout.keyName(code)});
  }
  if (free_.empty()) return;
  const auto unknown = std::find_if(free_.begin(), free_.end(),
                                    [](const EmptyKey& key) { return key.keyCode == KEY_UNKNOWN; });
  const auto neutral = unknown != free_.end() ? unknown : free_.begin();
  neutral_ = *neutral;
  free_.erase(neutral);
}

std::optional<std::uint32_t> TextKeymap::neutralKeyCode() const {
  if (!neutral_) return std::nullopt;
  return neutral_->keyCode;
}

bool TextKeymap::add(std::uint32_t keysym) {
  if (keyCodeFor(keysym)) return true;
  if (keysyms_.size() >= free_.size()) return false;
  keysyms_.push_back(keysym);
  return true;
}

std::optional<std::uint32_t> TextKeymap::keyCodeFor(std::uint32_t keysym) const {
  const auto found = std::find(keysyms_.begin(), keysyms_.end(), keysym);
  if (found == keysyms_.end()) return std::nullopt;
  return free_[static_cast<std::size_t>(found - keysyms_.begin())].keyCode;
}

std::string TextKeymap::source() const {
  std::string keycodes;
  std::string symbols;
  const auto addKey = [&](const EmptyKey& key, const char* symbol) {
    const std::string name = key.name.value_or(newKeyName(key.keyCode));
    if (!key.name) {
      keycodes +=
          "\t<" + name + "> = " + platform::text::integerText(key.keyCode + kEvdevOffset) + ";\n";
    }
    symbols += "\tkey <" + name + "> { [ " + symbol + " ] };\n";
  };
  if (neutral_) addKey(*neutral_, "VoidSymbol");
  for (std::size_t index = 0; index < keysyms_.size(); ++index) {
    std::array<char, 64> name{};
    xkb_keysym_get_name(keysyms_[index], name.data(), name.size());
    addKey(free_[index], name.data());
  }
  std::string text = layoutText_;
  if (!insertIntoSection(text, "xkb_keycodes", keycodes) ||
      !insertIntoSection(text, "xkb_symbols", symbols)) {
    return {};
  }
  return text;
}

}  // namespace platform::input::wayland
