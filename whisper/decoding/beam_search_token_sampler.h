#pragma once

#include <cstdint>
#include <vector>

#include "whisper/decoding/token_sampler.h"

namespace larkspur {

// The settings of a beam search over the decoder's tokens: the beam width, the end token, the
// patience and how many finished candidates that allows. It draws no tokens: the text decoder
// samples greedily, and update and finalize refuse with std::logic_error, so a decoder handed
// one fails at its first step instead of decoding with an unfinished search.
class BeamSearchTokenSampler final : public TokenSampling {
 public:
  // maxCandidates = beamSize × patience in single precision, cut toward zero. Throws
  // std::invalid_argument ("Invalid beam size 5 or patience 0.1") when that is below 1 or not
  // a number that fits.
  BeamSearchTokenSampler(std::int64_t beamSize, std::int64_t eotToken, float patience);

  std::int64_t beamSize() const { return beamSize_; }
  void setBeamSize(std::int64_t beamSize) { beamSize_ = beamSize; }
  std::int64_t eotToken() const { return eotToken_; }
  void setEotToken(std::int64_t eotToken) { eotToken_ = eotToken; }
  float patience() const { return patience_; }
  void setPatience(float patience) { patience_ = patience; }
  std::int64_t maxCandidates() const { return maxCandidates_; }
  void setMaxCandidates(std::int64_t maxCandidates) { maxCandidates_ = maxCandidates; }
  const std::vector<float>& finishedSequences() const { return finishedSequences_; }
  void setFinishedSequences(std::vector<float> sequences) {
    finishedSequences_ = std::move(sequences);
  }

  // Forgets the finished sequences.
  void reset() { finishedSequences_.clear(); }

  // Throw std::logic_error: "Not implemented: update(tokens:logits:logProbs:)" and
  // "Not implemented: finalize(tokens:logProbs:)".
  SamplingResult update(const std::vector<std::int64_t>& tokens,
                        const platform::ml::MLMultiArray& logits,
                        const std::vector<float>& logProbs) override;
  SamplingResult finalize(const std::vector<std::int64_t>& tokens,
                          const std::vector<float>& logProbs) override;

 private:
  std::int64_t beamSize_;
  std::int64_t eotToken_;
  float patience_;
  std::int64_t maxCandidates_;
  std::vector<float> finishedSequences_;
};

}  // namespace larkspur
