#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowind {

// The text without up to `maxCount` copies of `character` at its end.
std::string removingTrailing(std::string_view text, char character, std::size_t maxCount);

// What a text is counted in: the tokens (or any items) that `count` makes of it.
using FragmentCounter = std::function<std::vector<std::int64_t>(const std::string&)>;

// The last sentence, else the last clause, else the last word group of the text that counts at
// least `minimumCount` items: for each group of breaks in turn (".!?" and line feeds; ",;:-" and
// the en dash; the space) the text after the group's last break, trimmed of white space. None
// when no group gives one.
std::optional<std::string> lastFragment(std::string_view text, std::size_t minimumCount,
                                        const FragmentCounter& count);

}  // namespace ferrowind
