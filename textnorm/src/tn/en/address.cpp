#include "textnorm/src/tn/en/address.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "textnorm/src/lib/whitespace.h"
#include "textnorm/src/tn/en/ascii.h"
#include "textnorm/src/tn/en/date.h"
#include "textnorm/src/tn/en/number_words.h"
#include "textnorm/src/tn/en/ordinal.h"

namespace textnorm {
namespace {

using Row = std::pair<std::string_view, std::string_view>;

constexpr std::array<Row, 16> kStreetSuffixes = {{
    {"st", "Street"},
    {"ave", "Avenue"},
    {"blvd", "Boulevard"},
    {"rd", "Road"},
    {"dr", "Drive"},
    {"ln", "Lane"},
    {"ct", "Court"},
    {"pl", "Place"},
    {"ter", "Terrace"},
    {"cir", "Circle"},
    {"way", "Way"},
    {"pkwy", "Parkway"},
    {"hwy", "Highway"},
    {"expy", "Expressway"},
    {"sq", "Square"},
    {"trl", "Trail"},
}};

constexpr std::array<Row, 8> kCompassPoints = {{{"N", "North"},
                                                {"S", "South"},
                                                {"E", "East"},
                                                {"W", "West"},
                                                {"NE", "Northeast"},
                                                {"NW", "Northwest"},
                                                {"SE", "Southeast"},
                                                {"SW", "Southwest"}}};

constexpr std::array<Row, 50> kUsStates = {{
    {"AL", "Alabama"},        {"AK", "Alaska"},        {"AZ", "Arizona"},
    {"AR", "Arkansas"},       {"CA", "California"},    {"CO", "Colorado"},
    {"CT", "Connecticut"},    {"DE", "Delaware"},      {"FL", "Florida"},
    {"GA", "Georgia"},        {"HI", "Hawaii"},        {"ID", "Idaho"},
    {"IL", "Illinois"},       {"IN", "Indiana"},       {"IA", "Iowa"},
    {"KS", "Kansas"},         {"KY", "Kentucky"},      {"LA", "Louisiana"},
    {"ME", "Maine"},          {"MD", "Maryland"},      {"MA", "Massachusetts"},
    {"MI", "Michigan"},       {"MN", "Minnesota"},     {"MS", "Mississippi"},
    {"MO", "Missouri"},       {"MT", "Montana"},       {"NE", "Nebraska"},
    {"NV", "Nevada"},         {"NH", "New Hampshire"}, {"NJ", "New Jersey"},
    {"NM", "New Mexico"},     {"NY", "New York"},      {"NC", "North Carolina"},
    {"ND", "North Dakota"},   {"OH", "Ohio"},          {"OK", "Oklahoma"},
    {"OR", "Oregon"},         {"PA", "Pennsylvania"},  {"RI", "Rhode Island"},
    {"SC", "South Carolina"}, {"SD", "South Dakota"},  {"TN", "Tennessee"},
    {"TX", "Texas"},          {"UT", "Utah"},          {"VT", "Vermont"},
    {"VA", "Virginia"},       {"WA", "Washington"},    {"WV", "West Virginia"},
    {"WI", "Wisconsin"},      {"WY", "Wyoming"},
}};

template <std::size_t N>
std::optional<std::string_view> lookUp(const std::array<Row, N>& table, std::string_view key) {
  const auto found =
      std::find_if(table.begin(), table.end(), [&](const Row& row) { return row.first == key; });
  if (found == table.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> addressItems(std::string_view text) {
  std::string spaced;
  for (char c : text) {
    if (c == ',') {
      spaced += " , ";
    } else {
      spaced += c;
    }
  }
  std::vector<std::string> items;
  for (std::string_view item : split_whitespace(spaced)) items.emplace_back(item);
  return items;
}

// A house number as a year is spoken, but with "zero" for "oh": 101 is "one zero one".
std::optional<std::string> houseNumber(std::string_view item) {
  if (!all_ascii_digits(item)) return std::nullopt;
  const auto value = parse_whole_number(item);
  if (!value || *value > 0xFFFFFFFFu) return std::nullopt;
  const std::string year = year_words(static_cast<std::uint64_t>(*value));
  std::string_view words = year;
  std::string spoken;
  while (!words.empty()) {
    const std::size_t space = words.find(' ');
    const std::string_view word = words.substr(0, space);
    if (!spoken.empty()) spoken += ' ';
    spoken += word == "oh" ? std::string_view("zero") : word;
    words.remove_prefix(space == std::string_view::npos ? words.size() : space + 1);
  }
  return spoken;
}

}  // namespace

std::optional<std::string> tn_address(std::string_view span) {
  const std::string_view text = trim_whitespace(span);
  if (text.empty()) return std::nullopt;
  if (!is_ascii_letter(text.back()) && !is_ascii_digit(text.back())) return std::nullopt;
  const std::vector<std::string> items = addressItems(text);
  if (items.size() < 2) return std::nullopt;
  const auto house = houseNumber(items[0]);
  if (!house) return std::nullopt;
  std::vector<std::string> pieces{*house};
  std::size_t next = 1;
  if (const auto compass = lookUp(kCompassPoints, items[1])) {
    pieces.emplace_back(*compass);
    next = 2;
  }
  bool suffixFound = false;
  for (; next < items.size() && !suffixFound; ++next) {
    const std::string& item = items[next];
    if (item == ",") return std::nullopt;
    std::string lower(item);
    std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
    if (const auto suffix = lookUp(kStreetSuffixes, lower)) {
      pieces.emplace_back(*suffix);
      suffixFound = true;
    } else {
      pieces.push_back(tn_ordinal(item).value_or(item));
    }
  }
  if (!suffixFound) return std::nullopt;
  if (next < items.size() && items[next] != ",") return std::nullopt;
  for (; next < items.size(); ++next) {
    const std::string& item = items[next];
    if (const auto state = lookUp(kUsStates, item)) {
      pieces.emplace_back(*state);
    } else if (item.size() == 5 && all_ascii_digits(item)) {
      pieces.push_back(digits_to_words(item));
    } else {
      pieces.push_back(item);
    }
  }
  std::string spoken;
  for (const std::string& piece : pieces) {
    if (!spoken.empty() && piece != ",") spoken += ' ';
    spoken += piece;
  }
  return spoken;
}

}  // namespace textnorm
