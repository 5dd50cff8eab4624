#include "whisper/decoding/beam_search_token_sampler.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/text/number_text.h"

namespace larkspur {

namespace {

std::int64_t candidatesFor(std::int64_t beamSize, float patience) {
  const float product = static_cast<float>(beamSize) * patience;
  // 2^62 keeps the cut toward zero inside a 64-bit integer.
  if (!(product >= 1.0f) || !(product < 4.611686e18f)) {
    throw std::invalid_argument("Invalid beam size " + platform::text::integerText(beamSize) +
                                " or patience " + platform::text::roundTripText(patience));
  }
  return static_cast<std::int64_t>(std::trunc(product));
}

}  // namespace

BeamSearchTokenSampler::BeamSearchTokenSampler(std::int64_t beamSize, std::int64_t eotToken,
                                               float patience)
    : beamSize_(beamSize),
      eotToken_(eotToken),
      patience_(patience),
      maxCandidates_(candidatesFor(beamSize, patience)) {}

SamplingResult BeamSearchTokenSampler::update(const std::vector<std::int64_t>&,
                                              const platform::ml::MLMultiArray&,
                                              const std::vector<float>&) {
  throw std::logic_error("Not implemented: update(tokens:logits:logProbs:)");
}

SamplingResult BeamSearchTokenSampler::finalize(const std::vector<std::int64_t>&,
                                                const std::vector<float>&) {
  throw std::logic_error("Not implemented: finalize(tokens:logProbs:)");
}

}  // namespace larkspur
