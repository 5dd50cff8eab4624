#include "engine/tts/luxtts/frontend/luxtts_g2p.h"

#include "engine/foundation/resource_bundle.h"
#include "engine/tts/luxtts/frontend/luxtts_english_normalizer.h"
#include "engine/tts/luxtts/frontend/luxtts_g2p_text.h"
#include "engine/tts/luxtts/luxtts_error.h"

namespace corvane {

namespace {

namespace T = LuxTtsG2pText;

// A missing bundle is the converter's own error, so the manager can report it and go on.
LuxTtsError bundleMissing() {
  return LuxTtsError::tokenizerFailed("bundled G2P resources missing");
}

LuxTtsG2pTables tablesFromCandidates(std::span<const std::filesystem::path> candidates) {
  const std::optional<ResourceBundle> bundle = findResourceBundle(candidates);
  if (!bundle) throw bundleMissing();
  return LuxTtsG2pResources::load(*bundle);
}

LuxTtsG2pTables bundledTables() {
  const ResourceBundle* bundle = nullptr;
  try {
    bundle = &corvaneResourceBundle();
  } catch (const ResourceBundleError&) {
    throw bundleMissing();
  }
  return LuxTtsG2pResources::load(*bundle);
}

bool isAsciiLetter(char32_t scalar) {
  return (scalar >= 'A' && scalar <= 'Z') || (scalar >= 'a' && scalar <= 'z');
}

struct Segment {
  std::optional<LuxTtsG2p::Item> item;  // absent: a literal
  std::string literal;
  std::size_t start = 0;
  std::size_t end = 0;
};

bool startsWithLetter(std::string_view text) { return T::isUnicodeLetter(T::firstScalar(text)); }

std::vector<Segment> groupSegments(const std::vector<LuxTtsG2p::RawToken>& tokens) {
  std::vector<Segment> segments;
  for (std::size_t index = 0; index < tokens.size();) {
    const LuxTtsG2p::RawToken& token = tokens[index];
    const char32_t first = T::firstScalar(token.text);
    if (!T::isUnicodeLetter(first) && !T::isDecimalDigit(first)) {
      segments.push_back({std::nullopt, token.text, token.start, token.end});
      ++index;
      continue;
    }
    std::vector<std::string> parts{token.text};
    std::size_t next = index + 1;
    std::size_t end = token.end;
    if (T::isUnicodeLetter(first)) {
      while (next + 1 < tokens.size() && tokens[next].text == "-" && tokens[next].start == end &&
             tokens[next + 1].start == tokens[next].end &&
             startsWithLetter(tokens[next + 1].text)) {
        parts.push_back(tokens[next + 1].text);
        end = tokens[next + 1].end;
        next += 2;
      }
    }
    LuxTtsG2p::Item item;
    if (parts.size() > 1) {
      item.kind = LuxTtsG2p::ItemKind::hyph;
      item.parts = std::move(parts);
    } else {
      item.text = token.text;
    }
    segments.push_back({std::move(item), {}, token.start, end});
    index = next;
  }
  return segments;
}

bool isQuoteOrBracket(std::string_view literal) {
  return literal == "\"" || literal == "'" || literal == "(" || literal == ")" || literal == "[" ||
         literal == "]" || literal == "«" || literal == "»";
}

bool isBreakPunctuation(std::string_view literal) {
  return literal == "," || literal == "." || literal == "!" || literal == "?" || literal == ";" ||
         literal == ":" || literal == "…";
}

}  // namespace

LuxTtsG2p::LuxTtsG2p() : tables_(bundledTables()) {}

LuxTtsG2p::LuxTtsG2p(std::span<const std::filesystem::path> candidates)
    : tables_(tablesFromCandidates(candidates)) {}

const LuxTtsLexiconRow* LuxTtsG2p::lookupRow(std::string_view word) const {
  std::string key(word);
  for (std::size_t at = 0; (at = key.find("’", at)) != std::string::npos;) {
    key.replace(at, std::string_view("’").size(), "'");
    ++at;
  }
  auto found = tables_.entries.find(key);
  if (found != tables_.entries.end()) return &found->second;
  found = tables_.entries.find(T::lowercased(key));
  return found != tables_.entries.end() ? &found->second : nullptr;
}

std::vector<LuxTtsG2p::RawToken> LuxTtsG2p::scanTokens(std::string_view text) {
  const std::vector<std::string_view> symbols = T::scalars(text);
  std::vector<RawToken> tokens;
  for (std::size_t index = 0; index < symbols.size();) {
    const char32_t scalar = T::firstScalar(symbols[index]);
    if (T::isSpace(scalar)) {
      ++index;
      continue;
    }
    std::size_t end = index + 1;
    if (isAsciiLetter(scalar)) {
      while (end < symbols.size() &&
             (isAsciiLetter(T::firstScalar(symbols[end])) || symbols[end] == "'")) {
        ++end;
      }
    } else if (T::isDecimalDigit(scalar)) {
      while (end < symbols.size() && T::isDecimalDigit(T::firstScalar(symbols[end]))) ++end;
    }
    RawToken token;
    for (std::size_t at = index; at < end; ++at) token.text += symbols[at];
    token.start = index;
    token.end = end;
    tokens.push_back(std::move(token));
    index = end;
  }
  return tokens;
}

std::string LuxTtsG2p::phonemize(std::string_view input) const {
  const std::string text = LuxTtsEnglishNormalizer::normalize(input);
  const std::vector<Segment> segments = groupSegments(scanTokens(text));

  std::vector<Item> run;
  std::vector<bool> flags;
  std::string output;
  bool pendingQuote = false;
  const auto flush = [&] {
    if (!run.empty()) {
      std::string joined;
      for (const std::string& unit : pronounceRun(run, flags)) {
        if (unit.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += unit;
      }
      output += joined;
    }
    run.clear();
    flags.clear();
    pendingQuote = false;
  };

  for (std::size_t index = 0; index < segments.size(); ++index) {
    const Segment& segment = segments[index];
    if (segment.item) {
      run.push_back(*segment.item);
      flags.push_back(pendingQuote);
      pendingQuote = false;
      continue;
    }
    std::string literal = segment.literal;
    if (literal == "—" || literal == "–") literal = ";";
    const bool attached = index > 0 && index + 1 < segments.size() &&
                          segments[index - 1].end == segment.start &&
                          segments[index + 1].start == segment.end;
    if (isBreakPunctuation(literal)) {
      if (attached && (literal == "." || literal == "!")) {
        Item item;
        item.kind = ItemKind::literal;
        item.text = literal == "." ? "dˈɑːt" : "ˈɛkskləmˌeɪʃən";
        run.push_back(std::move(item));
        flags.push_back(false);
      } else if (attached && literal == ",") {
        continue;
      } else if (attached && literal == "?") {
        flush();
      } else {
        flush();
        if (literal == "." || literal == "!" || literal == "?") output += literal;
        if (literal == "," || literal == ";" || literal == ":") output += literal + " ";
      }
    } else if (isQuoteOrBracket(literal)) {
      if (!run.empty()) pendingQuote = true;
    }
  }
  flush();

  for (std::size_t at; (at = output.find("  ")) != std::string::npos;) output.erase(at, 1);
  const std::size_t first = output.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const std::size_t last = output.find_last_not_of(" \t");
  return output.substr(first, last - first + 1);
}

}  // namespace corvane
