#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "engine/asr/vocabulary/context_biasing_constants.h"
#include "engine/asr/vocabulary/vocabulary_rescorer.h"

namespace corvane {

// What a recognizer keeps to correct its transcripts against a custom vocabulary: the terms in
// CTC pieces, the keyword spotter, the rescorer and the size-dependent thresholds.
class VocabularyBoostingSession {
 public:
  // Throws CtcTokenizerError when the models' folder has no usable tokenizer.json.
  static VocabularyBoostingSession make(CustomVocabularyContext vocabulary,
                                        const CtcModels& ctcModels,
                                        std::optional<VocabularyRescorer::Config> config);

  // The preset of the recognizers that configure no rescorer themselves.
  static VocabularyRescorer::Config defaultRescorerConfig();

  // None when nothing is to change or rescoring failed; never throws.
  std::optional<VocabularyRescorer::RescoreOutput> rescore(
      std::string_view transcript, std::span<const TokenTiming> tokenTimings,
      std::span<const float> audioSamples) const;

  const CustomVocabularyContext& vocabulary() const { return rescorer_.vocabulary(); }
  const CtcKeywordSpotter& spotter() const { return rescorer_.spotter(); }
  const VocabularyRescorer& rescorer() const { return rescorer_; }
  const ContextBiasingConstants::VocabSizeConfig& vocabSizeConfig() const {
    return vocabSizeConfig_;
  }

 private:
  VocabularyBoostingSession(VocabularyRescorer rescorer,
                            ContextBiasingConstants::VocabSizeConfig vocabSizeConfig)
      : rescorer_(std::move(rescorer)), vocabSizeConfig_(vocabSizeConfig) {}

  AppLogger logger_{"VocabBoosting"};
  VocabularyRescorer rescorer_;
  ContextBiasingConstants::VocabSizeConfig vocabSizeConfig_;
};

}  // namespace corvane
