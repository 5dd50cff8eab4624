#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/asr_result.h"

namespace corvane {

// The live recognizer's side of vocabulary boosting: the tokens decoded since the last commit
// with their timings, and the audio they came from. Once enough audio is buffered, the tokens up
// to the start of the last word are rescored against that audio as one segment and appended to
// the committed transcript; at finish everything pending forms the last segment.
class UnifiedVocabularySegments {
 public:
  struct Rescored {
    std::string text;
    bool wasModified = false;
  };
  // Rescores a segment's text against its timings (seconds from the start of `audio`); none when
  // nothing is to change or rescoring failed.
  using Rescore = std::function<std::optional<Rescored>(
      std::string_view text, std::span<const TokenTiming> timings, std::span<const float> audio)>;

  UnifiedVocabularySegments(int sampleRate, int windowSamples, double segmentSeconds = 15.0,
                            double preRollSeconds = 1.0);

  // Starts buffering at `audioEnd`, the absolute end of the audio received so far, with the text
  // decoded before as committed text that is not rescored.
  void start(std::int64_t audioEnd, std::string_view decodedSoFar);
  void appendAudio(std::span<const float> samples);
  // A decoded token; it cuts the one before it short where they overlap.
  void appendTiming(TokenTiming timing);
  // Rescores and commits at most one segment. True when the committed text differs from what
  // was decoded.
  bool apply(bool isFinal, const Rescore& rescore);
  // The committed text followed by the pending tokens, trimmed.
  std::string transcriptText() const;
  // Forgets the text, the tokens and the audio.
  void reset();

  const std::string& rescoredTranscript() const { return rescoredTranscript_; }
  const std::vector<TokenTiming>& vocabTimings() const { return vocabTimings_; }
  std::int64_t vocabAudioGlobalStart() const { return vocabAudioGlobalStart_; }
  std::size_t vocabAudioSize() const { return vocabAudio_.size(); }

 private:
  void dropVocabularyAudio(std::int64_t count);

  int sampleRate_;
  int windowSamples_;
  double segmentSeconds_;
  double preRollSeconds_;
  std::string rescoredTranscript_;
  std::vector<TokenTiming> vocabTimings_;
  std::vector<float> vocabAudio_;
  std::int64_t vocabAudioGlobalStart_ = 0;
};

}  // namespace corvane
