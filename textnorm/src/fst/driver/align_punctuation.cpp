#include "textnorm/src/fst/driver/align_punctuation.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace textnorm {
namespace {

// The characters of UTF-8 text, each as its own string. A byte that starts no character stands
// alone, so every byte lands in exactly one item.
std::vector<std::string> charactersOf(std::string_view text) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    while (i + length < text.size() &&
           (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80 && length < 4) {
      ++length;
    }
    characters.emplace_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

std::optional<std::size_t> findFrom(const std::vector<std::string>& items, std::size_t from,
                                    const std::string& wanted) {
  for (auto i = from; i < items.size(); ++i) {
    if (items[i] == wanted) return i;
  }
  return std::nullopt;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, from.size()) == from) {
      result += to;
      i += from.size();
    } else {
      result += text[i++];
    }
  }
  return result;
}

void collapseSpaces(std::string& text) {
  text.erase(
      std::unique(text.begin(), text.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
      text.end());
}

}  // namespace

std::string align_punctuation(std::string_view input, std::string_view output) {
  std::string source(input);
  if (source.find("``") != std::string::npos && output.find("``") == std::string_view::npos) {
    source = replaceAll(source, "``", "\"");
  }
  const auto in = charactersOf(source);
  auto out = charactersOf(output);
  const std::string space = " ";

  for (char mark = 0x21; mark <= 0x7E; ++mark) {
    const bool punctuation = (mark <= 0x2F) || (mark >= 0x3A && mark <= 0x40) ||
                             (mark >= 0x5B && mark <= 0x60) || mark >= 0x7B;
    const std::string m(1, mark);
    if (!punctuation || !findFrom(in, 0, m)) continue;
    const bool equal = std::count(in.begin(), in.end(), m) == std::count(out.begin(), out.end(), m);
    std::size_t f = 0;
    std::size_t g = 0;
    while (const auto gi = findFrom(in, g, m)) {
      const auto fo = findFrom(out, f, m);
      if (!fo) break;
      const bool before = *gi > 0 && *fo > 0;
      const bool after = *fo + 1 < out.size() && *gi + 1 < in.size();
      const bool valid =
          (before && out[*fo - 1] == in[*gi - 1]) || (after && out[*fo + 1] == in[*gi + 1]);
      if (!equal && !valid) {
        g = *gi + 1;
        continue;
      }
      if (before) {
        if (out[*fo - 1] == space && in[*gi - 1] != space) {
          out[*fo - 1].clear();
        } else if (out[*fo - 1] != space && in[*gi - 1] == space) {
          out[*fo - 1] += space;
        }
      }
      if (after) {
        if (out[*fo + 1] == space && in[*gi + 1] != space) {
          out[*fo + 1].clear();
        } else if (out[*fo + 1] != space && in[*gi + 1] == space) {
          out[*fo] += space;
        }
      }
      f = *fo + 1;
      g = *gi + 1;
    }
  }

  std::string result;
  for (const auto& item : out) result += item;
  collapseSpaces(result);
  return result;
}

}  // namespace textnorm
