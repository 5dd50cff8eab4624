#include "engine/tts/frontend/audio_post_processor.h"

#include <cmath>

namespace corvane::AudioPostProcessor {

namespace {

constexpr float postProcessingTwoPi = 6.283185f;

bool isPositiveFinite(float value) { return std::isfinite(value) && value > 0; }

}  // namespace

void process(std::span<float> samples, float sampleRate, float shelfGainDecibels,
             bool lowPassEnabled) {
  highPass(samples, sampleRate, 80.0f);
  if (shelfGainDecibels < 0) highShelf(samples, sampleRate, 6000.0f, shelfGainDecibels);
  if (lowPassEnabled) lowPass(samples, sampleRate, 10000.0f);
}

void highPass(std::span<float> samples, float sampleRate, float cutoff) {
  if (samples.size() < 2 || !isPositiveFinite(sampleRate) || !isPositiveFinite(cutoff)) return;
  const float rc = 1.0f / (postProcessingTwoPi * cutoff);
  const float dt = 1.0f / sampleRate;
  const float a = rc / (rc + dt);
  float previousInput = samples[0];
  float previousOutput = 0;
  // The recursion starts from output 0 with the first sample as its previous input: that is its
  // value at the first sample too. Keeping the sample itself would leave a one-sample spike.
  samples[0] = 0;
  for (std::size_t index = 1; index < samples.size(); ++index) {
    const float input = samples[index];
    const float output = a * (previousOutput + input - previousInput);
    samples[index] = output;
    previousInput = input;
    previousOutput = output;
  }
}

void lowPass(std::span<float> samples, float sampleRate, float cutoff) {
  if (samples.size() < 2 || !isPositiveFinite(sampleRate) || !isPositiveFinite(cutoff)) return;
  const float rc = 1.0f / (postProcessingTwoPi * cutoff);
  const float dt = 1.0f / sampleRate;
  const float a = dt / (rc + dt);
  const float keep = 1.0f - a;
  float previous = samples[0];
  for (std::size_t index = 1; index < samples.size(); ++index) {
    previous = a * samples[index] + keep * previous;
    samples[index] = previous;
  }
}

void highShelf(std::span<float> samples, float sampleRate, float frequency, float gainDecibels) {
  if (samples.size() < 3 || !isPositiveFinite(sampleRate) || !isPositiveFinite(frequency)) return;
  const float amplitude = std::pow(10.0f, gainDecibels / 40.0f);
  const float w = postProcessingTwoPi * frequency / sampleRate;
  const float c = std::cos(w);
  const float s = std::sin(w);
  const float k = 2.0f * std::sqrt(amplitude) * (s / 1.414f);
  const float b0 = amplitude * ((amplitude + 1) + (amplitude - 1) * c + k);
  const float b1 = -2.0f * amplitude * ((amplitude - 1) + (amplitude + 1) * c);
  const float b2 = amplitude * ((amplitude + 1) + (amplitude - 1) * c - k);
  const float a0 = (amplitude + 1) - (amplitude - 1) * c + k;
  const float a1 = 2.0f * ((amplitude - 1) - (amplitude + 1) * c);
  const float a2 = (amplitude + 1) - (amplitude - 1) * c - k;
  const float nb0 = b0 / a0;
  const float nb1 = b1 / a0;
  const float nb2 = b2 / a0;
  const float na1 = a1 / a0;
  const float na2 = a2 / a0;
  float s1 = 0;
  float s2 = 0;
  for (float& sample : samples) {
    const float input = sample;
    const float output = nb0 * input + s1;
    s1 = nb1 * input - na1 * output + s2;
    s2 = nb2 * input - na2 * output;
    sample = output;
  }
}

}  // namespace corvane::AudioPostProcessor
