#include "engine/tts/frontend/mandarin_polyphone_catalog.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "platform/text/characters.h"
#include "platform/text/text_file.h"
#include "platform/text/utf8.h"

namespace corvane {

namespace {

// Tab and the space separators; line breaks are not trimmed here.
bool isColumnSpace(char32_t c) {
  return c == U'\t' || c == U' ' || c == U'\u00A0' || c == U'\u1680' ||
         (c >= U'\u2000' && c <= U'\u200A') || c == U'\u202F' || c == U'\u205F' || c == U'\u3000';
}

std::u32string trimmedColumns(std::u32string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isColumnSpace(text[begin])) ++begin;
  while (end > begin && isColumnSpace(text[end - 1])) --end;
  return std::u32string(text.substr(begin, end - begin));
}

}  // namespace

MandarinPolyphoneCatalog::LoadError::LoadError(const std::string& payload)
    : KindedError(LoadErrorKind::malformed, "POLYPHONIC_CHARS.txt parse error: " + payload) {}

MandarinPolyphoneCatalog MandarinPolyphoneCatalog::parse(std::string_view text) {
  MandarinPolyphoneCatalog catalog;
  std::set<std::string> labelSet;
  std::map<std::string, std::vector<std::string>> labelsByChar;
  const std::u32string scalars = platform::text::utf32(text);
  std::size_t lineStart = 0;
  while (lineStart <= scalars.size()) {
    std::size_t lineEnd = lineStart;
    while (lineEnd < scalars.size() && scalars[lineEnd] != U'\n' && scalars[lineEnd] != U'\r')
      ++lineEnd;
    const std::u32string line =
        trimmedColumns(std::u32string_view(scalars).substr(lineStart, lineEnd - lineStart));
    lineStart = lineEnd + 1;
    if (line.empty() || line.front() == U'#') continue;
    std::size_t split = 0;
    while (split < line.size() && !isColumnSpace(line[split])) ++split;
    const std::string column = platform::text::utf8(line.substr(0, split));
    if (split == line.size()) {
      throw LoadError("expected '<hanzi><sep><bopomofo>', got '" + platform::text::utf8(line) +
                      "'");
    }
    if (platform::text::characterCount(column) != 1) {
      throw LoadError("expected single hanzi in column 1, got '" + column + "'");
    }
    const std::string reading =
        platform::text::utf8(trimmedColumns(std::u32string_view(line).substr(split)));
    if (reading.empty()) throw LoadError("empty bopomofo for '" + column + "'");
    if (!labelsByChar.contains(column)) catalog.chars.push_back(column);
    labelSet.insert(reading);
    labelsByChar[column].push_back(reading);
  }
  catalog.labels.assign(labelSet.begin(), labelSet.end());
  for (std::size_t index = 0; index < catalog.chars.size(); ++index) {
    const std::string& character = catalog.chars[index];
    catalog.charIndex[character] = static_cast<int>(index);
    std::vector<int>& candidates = catalog.candidatesByChar[character];
    for (const std::string& reading : labelsByChar[character]) {
      const int classIndex =
          static_cast<int>(std::lower_bound(catalog.labels.begin(), catalog.labels.end(), reading) -
                           catalog.labels.begin());
      if (std::find(candidates.begin(), candidates.end(), classIndex) == candidates.end()) {
        candidates.push_back(classIndex);
      }
    }
  }
  return catalog;
}

MandarinPolyphoneCatalog MandarinPolyphoneCatalog::load(const std::filesystem::path& file) {
  return parse(platform::text::readTextFile(file));
}

std::optional<std::vector<int>> MandarinPolyphoneCatalog::candidates(
    std::string_view character) const {
  const auto found = candidatesByChar.find(std::string(character));
  if (found == candidatesByChar.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> MandarinPolyphoneCatalog::label(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(labels.size())) return std::nullopt;
  return labels[static_cast<std::size_t>(index)];
}

std::optional<std::string> MandarinPolyphoneCatalog::numberedLabel(std::int64_t index) const {
  const auto found = label(index);
  if (!found) return std::nullopt;
  return numberedBopomofo(*found);
}

std::string MandarinPolyphoneCatalog::numberedBopomofo(std::string_view label) {
  if (label.empty()) return "";
  std::u32string scalars = platform::text::utf32(label);
  const char32_t last = scalars.back();
  const char digit = last == U'ˊ'   ? '2'
                     : last == U'ˇ' ? '3'
                     : last == U'ˋ' ? '4'
                     : last == U'˙' ? '5'
                                    : '1';
  if (digit != '1') scalars.pop_back();
  return platform::text::utf8(scalars) + digit;
}

}  // namespace corvane
