#include "textnorm/src/lib/sentence_drivers.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "textnorm/src/lib/cascade_tables.h"
#include "textnorm/src/lib/cascades.h"
#include "textnorm/src/lib/joiner.h"
#include "textnorm/src/lib/number_word_runs.h"
#include "textnorm/src/lib/tokenizer.h"
#include "textnorm/src/lib/whitespace.h"
#include "textnorm/src/tn/en/whitelist.h"

namespace textnorm {

namespace {

std::string replaceDoubleGraveAccents(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`' && i + 1 < text.size() && text[i + 1] == '`') {
      out += '"';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A year, or a token that starts with one: "2020", "1990-1995", "1990s".
bool startsWithAYear(std::string_view token) {
  if (token.size() < 4 || (token[0] != '1' && token[0] != '2')) return false;
  if (!std::all_of(token.begin(), token.begin() + 4, [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  return token.size() == 4 || token[4] == '-' || token.substr(4) == "s";
}

// "in" is the unit of inches and a word: before a year it is the word ("We sold 500 in 2020."
// is five hundred in twenty twenty, not inches).
bool endsInTheWordBeforeAYear(const std::vector<SentenceToken>& tokens, std::size_t end) {
  return end < tokens.size() && tokens[end - 1].text == "in" && startsWithAYear(tokens[end].text);
}

struct AcceptedSpan {
  std::size_t end;
  std::string rewrite;
};

// `cascade(span text, end)` rewrites the span that ends before token `end`; `mayRead(begin, end)`
// can withhold a span from it.
template <typename Cascade, typename MayRead>
std::string driveSentence(const std::vector<SentenceToken>& tokens, std::uint32_t spanLimit,
                          const Cascade& cascade, const MayRead& mayRead) {
  const std::size_t n = tokens.size();
  const std::size_t limit = std::max<std::uint32_t>(spanLimit, 1);
  std::string out;
  std::vector<std::size_t> spanEnds;
  std::size_t t = 0;
  while (t < n) {
    const std::size_t last = std::min(t + limit, n);
    // Every shorter span from t reads as a prefix of the longest one.
    const std::string longest = span_text(tokens, t, last);
    spanEnds.clear();
    std::size_t length = 0;
    for (std::size_t i = t; i < last; ++i) {
      if (i > t) length += tokens[i].space_before.size();
      length += tokens[i].text.size();
      spanEnds.push_back(length);
    }
    std::optional<AcceptedSpan> accepted;
    // The longest span wins, so the search stops at the first one accepted.
    for (std::size_t e = last; e > t && !accepted; --e) {
      if (!mayRead(t, e)) continue;
      const std::string_view text = std::string_view(longest).substr(0, spanEnds[e - t - 1]);
      std::optional<std::string> rewrite = cascade(text, e);
      if (!rewrite) continue;
      const std::string_view trimmed = trim_whitespace(*rewrite);
      if (!trimmed.empty() && trimmed != text) accepted = AcceptedSpan{e, std::move(*rewrite)};
    }
    if (accepted) {
      join_token(out, tokens[t].space_before, accepted->rewrite);
      t = accepted->end;
    } else {
      join_token(out, tokens[t].space_before, tokens[t].text);
      ++t;
    }
  }
  return out;
}

}  // namespace

std::string tn_sentence(std::string_view text, std::uint32_t span_limit) {
  return tn_sentence(text, span_limit, tn_sentence_classes());
}

std::string tn_sentence(std::string_view text, std::uint32_t span_limit,
                        std::span<const NormalizationClass> classes) {
  const std::string_view trimmed = trim_whitespace(text);
  if (trimmed.empty()) return {};
  std::vector<SentenceToken> tokens = tokenize(replaceDoubleGraveAccents(trimmed));
  // The text's last full stop ends the sentence, whatever it follows: no class reads it into
  // digit groups ("2021-09-30." stays a date), and an abbreviation's dot ends the sentence too
  // ("at 5 p.m." five PM.).
  std::optional<SentenceToken> fullStop;
  if (tokens.size() > 1 && tokens.back().text == ".") {
    fullStop = std::move(tokens.back());
    tokens.pop_back();
  }
  const bool dotMayEndAbbreviation = fullStop && fullStop->space_before.empty();
  std::string spoken = driveSentence(
      tokens, span_limit,
      [classes, &tokens, dotMayEndAbbreviation](std::string_view spanText, std::size_t end) {
        std::optional<std::string> rewrite = tn_sentence_cascade(spanText, classes);
        if (rewrite || !dotMayEndAbbreviation || end != tokens.size()) return rewrite;
        // "Apple Inc." is read with its dot; "Come in." keeps its word.
        const std::string abbreviation = std::string(spanText) + ".";
        if (is_everyday_word_abbreviation(abbreviation)) return rewrite;
        return tn_whitelist(abbreviation);
      },
      [&tokens](std::size_t, std::size_t end) { return !endsInTheWordBeforeAYear(tokens, end); });
  if (fullStop) join_token(spoken, fullStop->space_before, fullStop->text);
  return spoken;
}

std::string itn_sentence(std::string_view text, std::uint32_t span_limit,
                         const ItnSentenceOptions& options) {
  return itn_sentence(text, span_limit, options, itn_sentence_classes());
}

std::string itn_sentence(std::string_view text, std::uint32_t span_limit,
                         const ItnSentenceOptions& options,
                         std::span<const ItnSentenceClass> classes) {
  const std::string_view trimmed = trim_whitespace(text);
  if (trimmed.empty()) return {};
  const std::vector<SentenceToken> tokens = tokenize(trimmed);
  const std::vector<bool> digitWords = digit_word_tokens(tokens);
  const std::vector<bool> tensPairRuns = tens_pair_run_tokens(tokens);
  return driveSentence(
      tokens, span_limit,
      [&options, classes](std::string_view spanText, std::size_t) {
        return itn_sentence_cascade(spanText, options, classes);
      },
      [&digitWords, &tensPairRuns](std::size_t begin, std::size_t end) {
        return !cuts_word_run(digitWords, begin, end) && !cuts_word_run(tensPairRuns, begin, end);
      });
}

}  // namespace textnorm
