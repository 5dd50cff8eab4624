#include "engine/asr/vocabulary/vocabulary_rescorer.h"

#include <array>

#include "engine/asr/vocabulary/context_biasing_constants.h"
#include "engine/foundation/asr_result.h"

namespace corvane {
namespace {

using CandidateOrigin = VocabularyRescorer::CandidateOrigin;
using Outcome = VocabularyRescorer::LegacyApplicationOutcome;

constexpr std::array<std::pair<CandidateOrigin, std::string_view>, 4> originNames = {{
    {CandidateOrigin::wordCentric, "wordCentric"},
    {CandidateOrigin::termCentricSingleWord, "termCentricSingleWord"},
    {CandidateOrigin::termCentricMultiWord, "termCentricMultiWord"},
    {CandidateOrigin::spotterRescue, "spotterRescue"},
}};

constexpr std::array<std::pair<Outcome, std::string_view>, 4> outcomeNames = {{
    {Outcome::applied, "applied"},
    {Outcome::rejectedByComparison, "rejectedByComparison"},
    {Outcome::unavailableEvidence, "unavailableEvidence"},
    {Outcome::supersededByOverlap, "supersededByOverlap"},
}};

std::string_view trimmedSpacesAndTabs(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string_view rawValue(CandidateOrigin origin) {
  for (const auto& [value, name] : originNames) {
    if (value == origin) return name;
  }
  return {};
}

std::optional<CandidateOrigin> candidateOriginFromRawValue(std::string_view text) {
  for (const auto& [value, name] : originNames) {
    if (name == text) return value;
  }
  return std::nullopt;
}

std::string_view rawValue(Outcome outcome) {
  for (const auto& [value, name] : outcomeNames) {
    if (value == outcome) return name;
  }
  return {};
}

std::optional<Outcome> legacyApplicationOutcomeFromRawValue(std::string_view text) {
  for (const auto& [value, name] : outcomeNames) {
    if (name == text) return value;
  }
  return std::nullopt;
}

VocabularyRescorer::Config VocabularyRescorer::Config::fromEnvironment() {
  static const Config fromProcessEnvironment = [] {
    namespace constants = ContextBiasingConstants;
    Config config;
    config.useAdaptiveThresholds = true;
    config.referenceTokenCount = 3;
    config.shortTermCbwTaperPivot = static_cast<int>(constants::cbwTaperPivot());
    config.shortTermCbwTaperExponent = constants::cbwTaperExponent();
    config.spotterRescueMinSimilarity = constants::spotterMinSimilarity();
    config.spotterRescueMultiWordMinSimilarity = constants::spotterMinSimilarityMultiWord();
    config.spotterRescueEnabled = constants::spotterRescueEnabled();
    return config;
  }();
  return fromProcessEnvironment;
}

VocabularyRescorer::VocabularyRescorer(CtcKeywordSpotter spotter,
                                       CustomVocabularyContext vocabulary,
                                       std::optional<CtcTokenizer> ctcTokenizer, Config config)
    : spotter_(std::move(spotter)),
      vocabulary_(std::move(vocabulary)),
      ctcTokenizer_(std::move(ctcTokenizer)),
      config_(config) {}

VocabularyRescorer VocabularyRescorer::create(
    CtcKeywordSpotter spotter, CustomVocabularyContext vocabulary, Config config,
    const std::optional<std::filesystem::path>& modelFolder) {
  const std::filesystem::path folder =
      modelFolder ? *modelFolder : CtcTokenizer::defaultModelDirectory();
  CtcTokenizer tokenizer = CtcTokenizer::load(folder);
  return VocabularyRescorer(std::move(spotter), std::move(vocabulary), std::move(tokenizer),
                            config);
}

void VocabularyRescorer::useTree(int maxDistance) {
  bkTree_.emplace(vocabulary_.terms);
  bkTreeMaxDistance_ = maxDistance;
  useBKTree_ = true;
}

void VocabularyRescorer::debugLine(const std::string& line) const {
  if (debugMode_) logger_.debug(line);
}

bool VocabularyRescorer::hasWordBoundaryPrefix(std::string_view token) {
  return token.starts_with(wordBoundaryMarker) || token.starts_with(' ');
}

std::string VocabularyRescorer::stripWordBoundaryPrefix(std::string_view token) {
  if (token.starts_with(wordBoundaryMarker)) {
    return std::string(token.substr(std::string_view(wordBoundaryMarker).size()));
  }
  if (token.starts_with(' ')) return std::string(token.substr(1));
  return std::string(token);
}

std::vector<VocabularyRescorer::WordTiming> VocabularyRescorer::buildWordTimings(
    std::span<const TokenTiming> tokenTimings) {
  std::vector<WordTiming> words;
  std::string text;
  double start = 0;
  double end = 0;
  int firstIndex = 0;
  int lastIndex = 0;
  bool contiguous = true;
  bool skippedSinceLastKept = false;
  const auto finish = [&] {
    const std::string_view trimmed = trimmedSpacesAndTabs(text);
    if (!trimmed.empty()) {
      words.push_back({std::string(trimmed), start, end,
                       contiguous ? std::optional<IndexRange>(IndexRange{firstIndex, lastIndex + 1})
                                  : std::nullopt});
    }
    text.clear();
  };
  for (std::size_t i = 0; i < tokenTimings.size(); ++i) {
    const TokenTiming& token = tokenTimings[i];
    const int index = static_cast<int>(i);
    if (token.token.empty() || token.token == "<blank>" || token.token == "<pad>") {
      skippedSinceLastKept = true;
      continue;
    }
    const bool startsWord = hasWordBoundaryPrefix(token.token);
    if (startsWord || text.empty()) {
      // A word begun here may hold only a marker; it is dropped when it finishes empty.
      if (startsWord) finish();
      text = startsWord ? stripWordBoundaryPrefix(token.token) : token.token;
      start = token.startTime;
      firstIndex = index;
      contiguous = true;
    } else {
      text += token.token;
      if (skippedSinceLastKept) contiguous = false;
    }
    end = token.endTime;
    lastIndex = index;
    skippedSinceLastKept = false;
  }
  finish();
  return words;
}

std::optional<VocabularyRescorer::IndexRange> VocabularyRescorer::spanTokenRange(
    std::span<const int> spanIndices, std::span<const WordTiming> words) {
  if (spanIndices.empty()) return std::nullopt;
  const auto inside = [&](int index) {
    return index >= 0 && static_cast<std::size_t>(index) < words.size();
  };
  if (!inside(spanIndices[0])) return std::nullopt;
  std::optional<IndexRange> range = words[static_cast<std::size_t>(spanIndices[0])].tokenRange;
  if (!range) return std::nullopt;
  for (std::size_t i = 1; i < spanIndices.size(); ++i) {
    const int index = spanIndices[i];
    if (!inside(index) || index != spanIndices[i - 1] + 1) return std::nullopt;
    const std::optional<IndexRange>& next = words[static_cast<std::size_t>(index)].tokenRange;
    if (!next || next->lower != range->upper) return std::nullopt;
    range->upper = next->upper;
  }
  return range;
}

}  // namespace corvane
