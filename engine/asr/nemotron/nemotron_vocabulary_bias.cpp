#include "engine/asr/nemotron/nemotron_vocabulary_bias.h"

#include <algorithm>
#include <charconv>

#include "engine/asr/vocabulary/custom_vocabulary.h"
#include "engine/foundation/asr_error.h"
#include "platform/text/characters.h"
#include "platform/text/text_case.h"
#include "platform/text/utf8.h"

namespace corvane {

namespace {

constexpr char32_t wordStartMarker = U'\u2581';

bool isCjkScalar(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

std::string normalized(std::string_view text) {
  return platform::text::precomposed(platform::text::lowercased(text));
}

bool containsCjk(std::string_view text) {
  const std::u32string scalars = platform::text::utf32ByCharacter(text);
  return std::any_of(scalars.begin(), scalars.end(), isCjkScalar);
}

bool isUsableForm(std::string_view form) {
  std::size_t characters = 0;
  for (const std::string_view character : platform::text::graphemes(form)) {
    if (!platform::text::isWhitespace(character)) ++characters;
  }
  return characters >= (containsCjk(form) ? 2u : 3u);
}

}  // namespace

std::u32string NemotronVocabularyBias::pieceForm(std::string_view form) {
  const std::string text = normalized(form);
  const std::u32string all = platform::text::utf32ByCharacter(text);
  const bool cjkStart = !all.empty() && isCjkScalar(all.front());
  std::u32string piece;
  bool atWordStart = true;
  for (const std::string_view character : platform::text::graphemes(text)) {
    if (platform::text::isWhitespace(character)) {
      atWordStart = true;
      continue;
    }
    if (atWordStart && !cjkStart) piece += wordStartMarker;
    atWordStart = false;
    piece += platform::text::utf32ByCharacter(character);
  }
  return piece;
}

std::optional<NemotronVocabularyBias> NemotronVocabularyBias::make(
    std::span<const CustomVocabularyTerm> terms,
    const std::map<std::int64_t, std::string>& vocabulary, float defaultBoost) {
  NemotronVocabularyBias bias;
  for (const CustomVocabularyTerm& term : terms) {
    const std::optional<float> weight = term.weight();
    // A NaN weight fails the comparison and takes the default too.
    const float boost = weight && *weight <= largestUsableWeight ? *weight : defaultBoost;
    if (!(boost > 0)) continue;
    std::vector<std::string_view> forms{term.text()};
    if (term.aliases()) forms.insert(forms.end(), term.aliases()->begin(), term.aliases()->end());
    for (const std::string_view form : forms) {
      if (!isUsableForm(form)) continue;
      bias.entries_.push_back({pieceForm(form), boost});
      bias.tailCap_ = std::max(bias.tailCap_, bias.entries_.back().pieceForm.size());
    }
  }
  if (bias.entries_.empty()) return std::nullopt;

  for (const auto& [id, piece] : vocabulary) {
    if (piece.size() >= 2 && piece.front() == '<' && piece.back() == '>') continue;
    std::u32string key = platform::text::utf32ByCharacter(normalized(piece));
    bias.idsByPiece_[key].push_back(id);
    bias.pieceById_.insert_or_assign(id, std::move(key));
  }

  for (std::size_t j = 0; j < bias.entries_.size(); ++j) {
    std::size_t node = 0;
    for (const char32_t scalar : bias.entries_[j].pieceForm) {
      const auto child = bias.trie_[node].children.find(scalar);
      if (child != bias.trie_[node].children.end()) {
        node = child->second;
      } else {
        bias.trie_.emplace_back();
        bias.trie_[node].children.emplace(scalar, bias.trie_.size() - 1);
        node = bias.trie_.size() - 1;
      }
      bias.trie_[node].entryIndices.push_back(j);
    }
  }
  for (const Entry& entry : bias.entries_) {
    bias.addCandidates(entry.pieceForm, 0, entry.boost, bias.freshStartCandidates_);
  }
  return bias;
}

void NemotronVocabularyBias::addCandidates(const std::u32string& form, std::size_t start,
                                           float bonus,
                                           std::map<std::int64_t, float>& candidates) const {
  const bool wordStart = !form.empty() && form.front() == wordStartMarker;
  for (std::size_t end = start + 1; end <= form.size(); ++end) {
    const std::u32string_view prefix(form.data() + start, end - start);
    if (prefix == std::u32string_view(&wordStartMarker, 1)) continue;
    // A fresh start needs two letters besides the marker: "▁n" alone would fire on every word
    // beginning with n.
    if (start == 0 && wordStart && std::count_if(prefix.begin(), prefix.end(), [](char32_t c) {
                                     return c != wordStartMarker;
                                   }) < 2) {
      continue;
    }
    const auto ids = idsByPiece_.find(std::u32string(prefix));
    if (ids == idsByPiece_.end()) continue;
    for (const std::int64_t id : ids->second) {
      const auto [at, inserted] = candidates.try_emplace(id, bonus);
      if (!inserted && at->second < bonus) at->second = bonus;
    }
  }
}

void NemotronVocabularyBias::appendToken(std::int64_t tokenId) {
  const auto piece = pieceById_.find(tokenId);
  if (piece == pieceById_.end()) return;
  tail_ += piece->second;
  if (tail_.size() > tailCap_) tail_.erase(0, tail_.size() - tailCap_);
  cached_.reset();
}

const std::vector<NemotronVocabularyBias::Candidate>& NemotronVocabularyBias::currentCandidates() {
  if (cached_) return *cached_;
  std::map<std::int64_t, float> candidates = freshStartCandidates_;
  const std::size_t n = tail_.size();
  const std::size_t window = std::min(tailCap_, n);
  for (std::size_t p = n - window; p < n; ++p) {
    std::size_t node = 0;
    bool matched = true;
    for (std::size_t i = p; i < n; ++i) {
      const auto child = trie_[node].children.find(tail_[i]);
      if (child == trie_[node].children.end()) {
        matched = false;
        break;
      }
      node = child->second;
    }
    if (!matched) continue;
    for (const std::size_t j : trie_[node].entryIndices) {
      addCandidates(entries_[j].pieceForm, n - p, entries_[j].boost, candidates);
    }
  }
  std::vector<Candidate> list;
  list.reserve(candidates.size());
  for (const auto& [id, boost] : candidates) list.push_back({id, boost});
  cached_ = std::move(list);
  return *cached_;
}

void NemotronVocabularyBias::resetTail() {
  tail_.clear();
  cached_.reset();
}

void NemotronVocabularyBias::restoreTail(std::u32string tail) {
  tail_ = std::move(tail);
  cached_.reset();
}

std::int64_t selectTokenWithVocabularyBias(
    std::span<const float> logits, NemotronVocabularyBias* bias,
    const std::function<void(std::int64_t from, std::int64_t to)>& onFlip) {
  if (logits.empty()) throw ASRError::processingFailed("Decoder step produced no logits");
  const auto argmax =
      static_cast<std::int64_t>(std::max_element(logits.begin(), logits.end()) - logits.begin());
  if (bias == nullptr) return argmax;
  float best = logits[static_cast<std::size_t>(argmax)];
  std::int64_t choice = argmax;
  for (const NemotronVocabularyBias::Candidate& candidate : bias->currentCandidates()) {
    if (candidate.tokenId < 0 || static_cast<std::size_t>(candidate.tokenId) >= logits.size()) {
      continue;
    }
    const float score = logits[static_cast<std::size_t>(candidate.tokenId)] + candidate.boost;
    if (score > best) {
      best = score;
      choice = candidate.tokenId;
    }
  }
  if (choice != argmax && onFlip) onFlip(argmax, choice);
  return choice;
}

bool biasLogEnabledBy(std::optional<std::string_view> value) {
  if (!value || value->empty() || *value == "0") return false;
  return platform::text::lowercased(*value) != "false";
}

std::string biasFlipLine(std::string_view fromPiece, float fromLogit, std::string_view toPiece,
                         float toLogit) {
  const auto number = [](float value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
  };
  return "bias-flip: '" + std::string(fromPiece) + "'(" + number(fromLogit) + ") -> '" +
         std::string(toPiece) + "'(" + number(toLogit) + ")\n";
}

}  // namespace corvane
