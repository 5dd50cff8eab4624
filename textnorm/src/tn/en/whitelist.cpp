#include "textnorm/src/tn/en/whitelist.h"

#include <algorithm>
#include <array>
#include <utility>

#include "textnorm/src/lib/whitespace.h"

namespace textnorm {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 48> kWhitelist = {{
    {"Dr.", "doctor"},
    {"Dr", "doctor"},
    {"Mrs.", "misses"},
    {"Mrs", "misses"},
    {"Mr.", "mister"},
    {"Mr", "mister"},
    {"Ms.", "miss"},
    {"Ms", "miss"},
    {"St.", "saint"},
    {"St", "saint"},
    {"Prof.", "professor"},
    {"Jr.", "junior"},
    {"Sr.", "senior"},
    {"Gen.", "general"},
    {"Gov.", "governor"},
    {"Sgt.", "sergeant"},
    {"Capt.", "captain"},
    {"Lt.", "lieutenant"},
    {"Rev.", "reverend"},
    {"e.g.", "for example"},
    {"i.e.", "that is"},
    {"etc.", "et cetera"},
    {"vs.", "versus"},
    {"vs", "versus"},
    {"ft.", "feet"},
    {"in.", "inches"},
    {"oz.", "ounces"},
    {"lb.", "pounds"},
    {"lbs.", "pounds"},
    {"Ave.", "avenue"},
    {"Blvd.", "boulevard"},
    {"Dept.", "department"},
    {"Inc.", "incorporated"},
    {"Corp.", "corporation"},
    {"Ltd.", "limited"},
    {"Co.", "company"},
    {"No.", "number"},
    {"approx.", "approximately"},
    {"tv", "TV"},
    {"ssn", "SSN"},
    {"401(k)", "four oh one k"},
    // Written forms with readings of their own; the emergency number is said digit by digit
    // where it is called.
    {"24/7", "twenty four seven"},
    {"9/11", "nine eleven"},
    {"50/50", "fifty fifty"},
    {"Call 911", "Call nine one one"},
    {"call 911", "call nine one one"},
    {"Dial 911", "Dial nine one one"},
    {"dial 911", "dial nine one one"},
}};

}  // namespace

bool is_everyday_word_abbreviation(std::string_view span) {
  const std::string_view text = trim_whitespace(span);
  return text == "in." || text == "No.";
}

std::optional<std::string> tn_whitelist(std::string_view span) {
  const std::string_view text = trim_whitespace(span);
  const auto found = std::find_if(kWhitelist.begin(), kWhitelist.end(),
                                  [&](const auto& row) { return row.first == text; });
  if (found != kWhitelist.end()) return std::string(found->second);
  if (text.find('.') == std::string_view::npos) return std::nullopt;
  std::string letters;
  std::size_t pieceLength = 0;
  for (char c : text) {
    if (c == '.' || c == ' ') {
      pieceLength = 0;
      continue;
    }
    if (++pieceLength > 1 || c < 'A' || c > 'Z') return std::nullopt;
    letters += c;
  }
  if (letters.size() < 2) return std::nullopt;
  return letters;
}

}  // namespace textnorm
