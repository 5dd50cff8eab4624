#include "engine/asr/vocabulary/vocabulary_boosting_session.h"

#include <algorithm>

#include "engine/foundation/asr_result.h"
#include "platform/text/number_text.h"
#include "platform/text/text_case.h"

namespace corvane {

VocabularyRescorer::Config VocabularyBoostingSession::defaultRescorerConfig() {
  static const VocabularyRescorer::Config preset = [] {
    namespace constants = ContextBiasingConstants;
    VocabularyRescorer::Config config;
    config.useAdaptiveThresholds = true;
    config.referenceTokenCount = 3;
    config.shortTermCbwTaperPivot =
        static_cast<int>(constants::environmentInt("CORV_CBW_TAPER_PIVOT").value_or(1));
    config.shortTermCbwTaperExponent =
        constants::environmentFloat("CORV_CBW_TAPER_EXP").value_or(2.0f);
    config.spotterRescueMinSimilarity = 0.3f;
    config.spotterRescueMultiWordMinSimilarity = 0.5f;
    config.spotterRescueEnabled = constants::environmentBool("CORV_SPOTTER_RESCUE").value_or(true);
    return config;
  }();
  return preset;
}

VocabularyBoostingSession VocabularyBoostingSession::make(
    CustomVocabularyContext vocabulary, const CtcModels& ctcModels,
    std::optional<VocabularyRescorer::Config> config) {
  const AppLogger logger("VocabBoosting");
  // Terms are spelled in the pieces of the models in use: their own folder's tokenizer.
  const std::filesystem::path folder = ctcModels.folder.empty()
                                           ? CtcModels::defaultCacheDirectory(ctcModels.variant)
                                           : ctcModels.folder;
  std::optional<CtcTokenizer> tokenizer;
  const bool needsSpelling = std::any_of(
      vocabulary.terms.begin(), vocabulary.terms.end(),
      [](const auto& term) { return !term.ctcTokenIds() || term.ctcTokenIds()->empty(); });
  if (needsSpelling) {
    tokenizer = CtcTokenizer::load(folder);
    CustomVocabularyContext::FillResult filled = vocabulary.fillingCtcTokenIds(*tokenizer);
    logger.info("Tokenized " + platform::text::integerText(filled.tokenizedCount) +
                " vocabulary term(s) with the CTC tokenizer");
    for (const std::string& text : filled.droppedTexts) {
      logger.warning("Vocabulary term produced no CTC tokens; dropped: ", AppLogger::Private{text});
    }
    vocabulary = std::move(filled.context);
  }
  if (vocabulary.terms.empty()) {
    logger.warning(
        "Vocabulary boosting configured with no usable terms; rescoring will be a no-op");
  }
  CtcKeywordSpotter spotter(ctcModels, static_cast<int>(ctcModels.vocabulary.size()));
  const auto sizeConfig =
      ContextBiasingConstants::vocabSizeConfig(static_cast<int>(vocabulary.terms.size()));
  if (!tokenizer) tokenizer = CtcTokenizer::load(folder);
  VocabularyRescorer rescorer(std::move(spotter), std::move(vocabulary), std::move(tokenizer),
                              config.value_or(VocabularyRescorer::Config::fromEnvironment()));
  return VocabularyBoostingSession(std::move(rescorer), sizeConfig);
}

std::optional<VocabularyRescorer::RescoreOutput> VocabularyBoostingSession::rescore(
    std::string_view transcript, std::span<const TokenTiming> tokenTimings,
    std::span<const float> audioSamples) const {
  if (tokenTimings.empty() || audioSamples.empty()) return std::nullopt;
  CtcKeywordSpotter::SpotKeywordsResult spotted;
  try {
    spotted = spotter().spotKeywordsWithLogProbs(audioSamples, vocabulary(), std::nullopt);
  } catch (const std::exception& error) {
    logger_.warning(std::string("Vocabulary rescoring failed: ") + error.what());
    return std::nullopt;
  }
  if (spotted.logProbs.empty()) {
    logger_.debug("Vocabulary rescoring skipped: no log probs from CTC");
    return std::nullopt;
  }
  const float minSimilarity = std::max(vocabulary().minSimilarity, vocabSizeConfig_.minSimilarity);
  VocabularyRescorer::RescoreOutput output =
      rescorer_.rescore(transcript, tokenTimings, spotted.logProbs, spotted.frameDuration,
                        vocabSizeConfig_.cbw, 0.5, minSimilarity);

  std::stable_sort(spotted.detections.begin(), spotted.detections.end(),
                   [](const auto& a, const auto& b) { return a.startTime < b.startTime; });
  std::vector<std::string> detected;
  std::set<std::string> seen;
  for (const auto& detection : spotted.detections) {
    if (seen.insert(detection.term.textLowercased()).second) {
      detected.push_back(detection.term.text());
    }
  }

  if (output.wasModified) {
    logger_.info("Vocabulary rescoring applied " +
                 platform::text::integerText(output.replacements.size()) + " replacement(s)");
    for (const auto& replacement : output.replacements) {
      if (!replacement.shouldReplace) continue;
      logger_.debug("  '" + replacement.originalWord + "' \u2192 '" +
                    replacement.replacementWord.value_or("") + "'");
    }
    output.detectedTerms = std::move(detected);
    return output;
  }
  if (!detected.empty()) {
    return VocabularyRescorer::RescoreOutput{
        std::string(transcript), std::move(output.replacements), false, std::move(detected)};
  }
  return std::nullopt;
}

}  // namespace corvane
