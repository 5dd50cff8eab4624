#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

class CustomVocabularyTerm;

// Favours custom vocabulary terms in the decoder's choice of token: a token that starts a term
// always gets the term's bonus, and while the text just emitted could be the beginning of a term,
// the tokens that continue it get the bonus too. The model is never changed; only the token taken
// from a logits vector is.
//
// Pieces and terms are compared lower-cased and precomposed, with "▁" marking a word start the
// way the vocabulary does.
class NemotronVocabularyBias {
 public:
  static constexpr float standardBoost = 4.5f;
  // Weights above this are rescoring values meant for another decoder, not logit bonuses.
  static constexpr float largestUsableWeight = 6.0f;

  struct Entry {
    std::u32string pieceForm;
    float boost = 0;
  };

  struct Candidate {
    std::int64_t tokenId = 0;
    float boost = 0;

    bool operator==(const Candidate&) const = default;
  };

  // Nothing when no term has a usable form: a weight above 0 (a larger one than
  // largestUsableWeight, or none, takes `defaultBoost`) and at least 3 characters besides white
  // space, 2 when the form holds a CJK character. Pieces in angle brackets (language tags and
  // other special tokens) never become candidates.
  static std::optional<NemotronVocabularyBias> make(
      std::span<const CustomVocabularyTerm> terms,
      const std::map<std::int64_t, std::string>& vocabulary, float defaultBoost = standardBoost);

  // "▁new▁york" for "New York"; a form starting with a CJK character keeps its characters only.
  static std::u32string pieceForm(std::string_view form);

  const std::vector<Entry>& entries() const { return entries_; }

  // Follows an emitted token; an id without a piece (blank, tags) changes nothing.
  void appendToken(std::int64_t tokenId);
  // The tokens to favour now with their bonuses, computed once per emitted token. Ordered by id.
  const std::vector<Candidate>& currentCandidates();
  // Forgets the emitted text, keeping the terms.
  void resetTail();
  // The emitted text the candidates follow, so a decode that fails can put it back.
  const std::u32string& tail() const { return tail_; }
  void restoreTail(std::u32string tail);

 private:
  struct TrieNode {
    std::unordered_map<char32_t, std::size_t> children;
    std::vector<std::size_t> entryIndices;
  };

  NemotronVocabularyBias() = default;
  void addCandidates(const std::u32string& form, std::size_t start, float bonus,
                     std::map<std::int64_t, float>& candidates) const;

  std::vector<Entry> entries_;
  std::vector<TrieNode> trie_{TrieNode{}};
  std::map<std::int64_t, float> freshStartCandidates_;
  std::unordered_map<std::u32string, std::vector<std::int64_t>> idsByPiece_;
  std::unordered_map<std::int64_t, std::u32string> pieceById_;
  std::u32string tail_;
  std::size_t tailCap_ = 0;
  std::optional<std::vector<Candidate>> cached_;
};

// The token to take from one step's logits: the first largest logit, unless a candidate's logit
// plus its bonus beats it strictly (candidates in order, the first of equals winning). Candidates
// beyond the logits are skipped. Empty logits are ASRError(processingFailed). `onFlip` hears
// (argmax, choice) when the bias changed the choice.
std::int64_t selectTokenWithVocabularyBias(
    std::span<const float> logits, NemotronVocabularyBias* bias,
    const std::function<void(std::int64_t from, std::int64_t to)>& onFlip = {});

// Whether a value of "CORVANE_BIAS_LOG" turns the flip log on: set, not empty, not "0" and not
// "false" in any letter case.
bool biasLogEnabledBy(std::optional<std::string_view> value);
// The flip log's line, logits in their shortest exact form: "bias-flip: 'a'(1.5) -> 'b'(0.25)\n".
std::string biasFlipLine(std::string_view fromPiece, float fromLogit, std::string_view toPiece,
                         float toLogit);

}  // namespace corvane
