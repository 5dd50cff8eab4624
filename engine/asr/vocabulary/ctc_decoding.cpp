#include "engine/asr/vocabulary/ctc_decoding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

#include "engine/asr/vocabulary/arpa_language_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace {

constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

std::string joinedWord(const std::vector<std::string>& pieces) {
  std::string word;
  for (const std::string& piece : pieces) word += piece;
  return word;
}

// The rows of batch element 0 of a float32 [1, frames, values] array, read through its strides;
// none for any other rank or element type.
std::optional<std::vector<std::vector<float>>> rowsOfLogProbArray(
    const platform::ml::MLMultiArray& array) {
  const auto& shape = array.shape();
  if (shape.size() != 3 || array.dataType() != platform::ml::MLMultiArrayDataType::float32 ||
      shape[0] < 1) {
    return std::nullopt;
  }
  std::vector<std::vector<float>> rows(static_cast<std::size_t>(shape[1]));
  for (std::int64_t t = 0; t < shape[1]; ++t) {
    auto& row = rows[static_cast<std::size_t>(t)];
    row.resize(static_cast<std::size_t>(shape[2]));
    for (std::int64_t v = 0; v < shape[2]; ++v) {
      const std::int64_t index[] = {0, t, v};
      row[static_cast<std::size_t>(v)] = static_cast<float>(array.value(index));
    }
  }
  return rows;
}

struct LanguageModelStep {
  std::vector<std::string> wordPieces;
  std::optional<std::string> prevWord;
  float increment = 0;
};

LanguageModelStep languageModelStep(const CtcBeam& beam, const std::string& piece,
                                    const CtcBeamSearchSettings& settings) {
  LanguageModelStep step{beam.wordPieces, beam.prevWord, 0};
  if (settings.lm == nullptr) return step;
  const std::string_view marker = wordBoundaryMarker;
  if (!piece.starts_with(marker)) {
    step.wordPieces.push_back(piece);
    return step;
  }
  const std::string word = joinedWord(beam.wordPieces);
  if (!word.empty()) {
    step.increment =
        settings.lm->bigramScore(word, beam.prevWord) * settings.lmWeight + settings.wordBonus;
    step.prevWord = word;
  }
  step.wordPieces.clear();
  std::string rest = piece.substr(marker.size());
  if (!rest.empty()) step.wordPieces.push_back(std::move(rest));
  return step;
}

using BeamMap = std::map<std::vector<int>, CtcBeam>;

enum class BeamField { blank, nonBlank };

// Adds probability `x` to one field of the beam under `prefix`; a new beam takes `fields` for its
// language-model state.
void addToBeam(BeamMap& beams, const std::vector<int>& prefix, BeamField field, float x,
               float lmScore, const std::vector<std::string>& wordPieces,
               const std::optional<std::string>& prevWord) {
  auto [it, inserted] = beams.try_emplace(prefix);
  CtcBeam& beam = it->second;
  if (inserted) {
    beam.prefix = prefix;
    beam.pBlank = field == BeamField::blank ? x : minusInfinity;
    beam.pNonBlank = field == BeamField::nonBlank ? x : minusInfinity;
    beam.lmScore = lmScore;
    beam.wordPieces = wordPieces;
    beam.prevWord = prevWord;
    return;
  }
  float& target = field == BeamField::blank ? beam.pBlank : beam.pNonBlank;
  target = CtcBeam::logAddExp(target, x);
}

}  // namespace

float CtcBeam::logAddExp(float a, float b) {
  if (a <= minusInfinity) return b;
  if (b <= minusInfinity) return a;
  const float m = std::max(a, b);
  return m + std::log(std::exp(a - m) + std::exp(b - m));
}

std::string tokenIdsToText(std::span<const int> ids, const CtcVocabulary& vocabulary) {
  std::string joined;
  for (int id : ids) {
    if (const auto piece = vocabulary.find(id); piece != vocabulary.end()) joined += piece->second;
  }
  const std::string_view marker = wordBoundaryMarker;
  std::string text;
  text.reserve(joined.size());
  for (std::size_t i = 0; i < joined.size();) {
    if (joined.compare(i, marker.size(), marker) == 0) {
      text += ' ';
      i += marker.size();
    } else {
      text += joined[i++];
    }
  }
  const auto isHorizontalSpace = [](char c) { return c == ' ' || c == '\t'; };
  const auto begin = std::find_if_not(text.begin(), text.end(), isHorizontalSpace);
  const auto end = std::find_if_not(text.rbegin(), text.rend(), isHorizontalSpace).base();
  return begin < end ? std::string(begin, end) : std::string();
}

std::string ctcGreedyDecode(const std::vector<std::vector<float>>& rows,
                            const CtcVocabulary& vocabulary, int blankId) {
  std::vector<int> emitted;
  std::optional<int> previous;
  for (const std::vector<float>& row : rows) {
    if (row.empty()) continue;
    const int best = static_cast<int>(std::max_element(row.begin(), row.end()) - row.begin());
    if (best != blankId && best != previous) emitted.push_back(best);
    previous = best;
  }
  return tokenIdsToText(emitted, vocabulary);
}

std::string ctcGreedyDecode(const platform::ml::MLMultiArray& logProbs,
                            const CtcVocabulary& vocabulary, int blankId) {
  const auto rows = rowsOfLogProbArray(logProbs);
  if (!rows) return {};
  std::vector<int> emitted;
  std::optional<int> previous;
  for (const std::vector<float>& row : *rows) {
    int best = 0;
    float bestValue = minusInfinity;
    for (std::size_t v = 0; v < row.size(); ++v) {
      if (row[v] > bestValue) {
        bestValue = row[v];
        best = static_cast<int>(v);
      }
    }
    if (best != blankId && best != previous) emitted.push_back(best);
    previous = best;
  }
  return tokenIdsToText(emitted, vocabulary);
}

std::string ctcPrefixBeamSearch(const std::vector<std::vector<float>>& rows,
                                const CtcVocabulary& vocabulary,
                                const CtcBeamSearchSettings& settings) {
  if (rows.empty() || rows.front().empty()) return {};
  if (settings.beamWidth < 0 || settings.candidatesPerFrame < 0) return {};
  const std::size_t vocabularySize = rows.front().size();
  if (std::any_of(rows.begin(), rows.end(),
                  [&](const auto& row) { return row.size() < vocabularySize; })) {
    return {};
  }

  std::vector<CtcBeam> beams(1);
  beams.front().pNonBlank = minusInfinity;

  std::vector<int> candidates;
  candidates.reserve(vocabularySize);
  const std::string noPiece;
  for (const std::vector<float>& row : rows) {
    const float blankLogProb =
        settings.blankId >= 0 && static_cast<std::size_t>(settings.blankId) < row.size()
            ? row[static_cast<std::size_t>(settings.blankId)]
            : minusInfinity;
    candidates.clear();
    for (std::size_t v = 0; v < vocabularySize; ++v) {
      if (static_cast<int>(v) != settings.blankId) candidates.push_back(static_cast<int>(v));
    }
    std::stable_sort(candidates.begin(), candidates.end(), [&](int a, int b) {
      return row[static_cast<std::size_t>(a)] > row[static_cast<std::size_t>(b)];
    });
    candidates.resize(
        std::min(candidates.size(), static_cast<std::size_t>(settings.candidatesPerFrame)));

    BeamMap next;
    for (const CtcBeam& beam : beams) {
      const float total = beam.totalLogProb();
      addToBeam(next, beam.prefix, BeamField::blank, total + blankLogProb, beam.lmScore,
                beam.wordPieces, beam.prevWord);
      for (int c : candidates) {
        const float p = row[static_cast<std::size_t>(c)];
        const auto piece = vocabulary.find(c);
        const LanguageModelStep step =
            languageModelStep(beam, piece != vocabulary.end() ? piece->second : noPiece, settings);
        std::vector<int> extended = beam.prefix;
        extended.push_back(c);
        if (beam.lastToken() == c) {
          addToBeam(next, beam.prefix, BeamField::nonBlank, beam.pNonBlank + p, beam.lmScore,
                    beam.wordPieces, beam.prevWord);
          addToBeam(next, extended, BeamField::nonBlank, beam.pBlank + p,
                    beam.lmScore + step.increment, step.wordPieces, step.prevWord);
        } else {
          addToBeam(next, extended, BeamField::nonBlank, total + p, beam.lmScore + step.increment,
                    step.wordPieces, step.prevWord);
        }
      }
    }
    beams.clear();
    for (auto& [prefix, beam] : next) beams.push_back(std::move(beam));
    std::stable_sort(beams.begin(), beams.end(),
                     [](const CtcBeam& a, const CtcBeam& b) { return a.score() > b.score(); });
    beams.resize(std::min(beams.size(), static_cast<std::size_t>(settings.beamWidth)));
  }

  if (settings.lm != nullptr) {
    for (CtcBeam& beam : beams) {
      const std::string word = joinedWord(beam.wordPieces);
      if (word.empty()) continue;
      beam.lmScore +=
          settings.lm->bigramScore(word, beam.prevWord) * settings.lmWeight + settings.wordBonus;
    }
  }
  const CtcBeam* best = nullptr;
  for (const CtcBeam& beam : beams) {
    if (best == nullptr || beam.score() > best->score()) best = &beam;
  }
  return best != nullptr ? tokenIdsToText(best->prefix, vocabulary) : std::string();
}

std::string ctcPrefixBeamSearch(const platform::ml::MLMultiArray& logProbs,
                                const CtcVocabulary& vocabulary,
                                const CtcBeamSearchSettings& settings) {
  const auto rows = rowsOfLogProbArray(logProbs);
  if (!rows) return {};
  return ctcPrefixBeamSearch(*rows, vocabulary, settings);
}

}  // namespace corvane
