#include "whisper/core/string_helpers.h"

#include <array>

#include "platform/text/characters.h"

namespace ferrowind {

std::string removingTrailing(std::string_view text, char character, std::size_t maxCount) {
  for (std::size_t removed = 0; removed < maxCount && text.ends_with(character); ++removed) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

namespace {

// Sentence ends, clause breaks and the space, each a list of UTF-8 characters.
const std::array<std::vector<std::string_view>, 3> kBreakGroups = {{
    {".", "!", "?", "\n"},
    {",", ";", ":", "-", "\u2013"},
    {" "},
}};

}  // namespace

std::optional<std::string> lastFragment(std::string_view text, std::size_t minimumCount,
                                        const FragmentCounter& count) {
  for (const auto& group : kBreakGroups) {
    std::optional<std::size_t> after;
    for (const std::string_view character : group) {
      const std::size_t at = text.rfind(character);
      if (at == std::string_view::npos) continue;
      const std::size_t end = at + character.size();
      if (!after || end > *after) after = end;
    }
    if (!after) continue;
    const std::string fragment(platform::text::trimmingWhitespace(text.substr(*after)));
    if (count(fragment).size() >= minimumCount) return fragment;
  }
  return std::nullopt;
}

}  // namespace ferrowind
