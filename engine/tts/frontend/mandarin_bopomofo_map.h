#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace corvane::MandarinBopomofoMap {

// One syllable in the symbols of the Kokoro Mandarin vocabulary: the initial's bopomofo, the
// final's symbol, ㄦ when r-coloured, then the tone digit. None when the syllable cannot be
// written.
std::optional<std::string> encode(std::string_view base, int tone, bool erhua);

// Two-letter initials first: the order in which they are tried as prefixes.
const std::array<std::string_view, 21>& initialOrder();
const std::map<std::string, std::string, std::less<>>& initials();
const std::map<std::string, std::string, std::less<>>& finals();
// The characters the Mandarin front end keeps as punctuation.
const std::set<std::string, std::less<>>& punctuation();

}  // namespace corvane::MandarinBopomofoMap
