#include "engine/tts/frontend/audio_post_processor.h"

#include <cmath>

namespace corvane::AudioPostProcessor {

namespace {

constexpr float postProcessingTwoPi = 6.283185f;

bool isPositiveFinite(float value) { return std::isfinite(value) && value > 0; }

// Each filter is a small state that takes one sample at a time, so the chain can run all three
// in a single walk over the buffer: every filter waits on its own previous output, and the
// processor overlaps the three waits. The arithmetic is the same as filter by filter.
class HighPassStep {
 public:
  HighPassStep(float sampleRate, float cutoff, float firstSample) : previousInput_(firstSample) {
    const float rc = 1.0f / (postProcessingTwoPi * cutoff);
    const float dt = 1.0f / sampleRate;
    a_ = rc / (rc + dt);
  }

  float operator()(float input) {
    const float output = a_ * (previousOutput_ + input - previousInput_);
    previousInput_ = input;
    previousOutput_ = output;
    return output;
  }

 private:
  float a_ = 0;
  float previousInput_;
  float previousOutput_ = 0;
};

class LowPassStep {
 public:
  LowPassStep(float sampleRate, float cutoff, float firstSample) : previous_(firstSample) {
    const float rc = 1.0f / (postProcessingTwoPi * cutoff);
    const float dt = 1.0f / sampleRate;
    a_ = dt / (rc + dt);
    keep_ = 1.0f - a_;
  }

  float operator()(float input) {
    previous_ = a_ * input + keep_ * previous_;
    return previous_;
  }

 private:
  float a_ = 0;
  float keep_ = 0;
  float previous_;
};

// Transposed direct form II from zero state.
class HighShelfStep {
 public:
  HighShelfStep(float sampleRate, float frequency, float gainDecibels) {
    const float amplitude = std::pow(10.0f, gainDecibels / 40.0f);
    const float w = postProcessingTwoPi * frequency / sampleRate;
    const float c = std::cos(w);
    const float s = std::sin(w);
    const float k = 2.0f * std::sqrt(amplitude) * (s / 1.414f);
    const float a0 = (amplitude + 1) - (amplitude - 1) * c + k;
    b0_ = amplitude * ((amplitude + 1) + (amplitude - 1) * c + k) / a0;
    b1_ = -2.0f * amplitude * ((amplitude - 1) + (amplitude + 1) * c) / a0;
    b2_ = amplitude * ((amplitude + 1) + (amplitude - 1) * c - k) / a0;
    a1_ = 2.0f * ((amplitude - 1) - (amplitude + 1) * c) / a0;
    a2_ = ((amplitude + 1) - (amplitude - 1) * c - k) / a0;
  }

  float operator()(float input) {
    const float output = b0_ * input + s1_;
    s1_ = b1_ * input - a1_ * output + s2_;
    s2_ = b2_ * input - a2_ * output;
    return output;
  }

 private:
  float b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  float s1_ = 0;
  float s2_ = 0;
};

// The high-pass recursion starts from output 0 with the first sample as its previous input:
// that is its value at the first sample too. Keeping the sample itself would leave a
// one-sample spike in any signal that does not start at zero.
template <typename... Steps>
void runFromSecondSample(std::span<float> samples, float first, Steps&... steps) {
  samples[0] = first;
  for (std::size_t index = 1; index < samples.size(); ++index) {
    float value = samples[index];
    ((value = steps(value)), ...);
    samples[index] = value;
  }
}

}  // namespace

void process(std::span<float> samples, float sampleRate, float shelfGainDecibels,
             bool lowPassEnabled) {
  if (samples.size() < 2 || !isPositiveFinite(sampleRate)) return;
  const bool shelf = shelfGainDecibels < 0 && samples.size() >= 3;
  if (!shelf && !lowPassEnabled) {
    highPass(samples, sampleRate, 80.0f);
    return;
  }
  HighPassStep highPassStep(sampleRate, 80.0f, samples[0]);
  LowPassStep lowPassStep(sampleRate, 10000.0f, 0);  // the high-pass's first output is 0
  if (!shelf) {
    runFromSecondSample(samples, 0.0f, highPassStep, lowPassStep);
    return;
  }
  HighShelfStep shelfStep(sampleRate, 6000.0f, shelfGainDecibels);
  const float shelved = shelfStep(0.0f);
  if (!lowPassEnabled) {
    runFromSecondSample(samples, shelved, highPassStep, shelfStep);
    return;
  }
  LowPassStep lowPassAfterShelf(sampleRate, 10000.0f, shelved);
  runFromSecondSample(samples, shelved, highPassStep, shelfStep, lowPassAfterShelf);
}

void highPass(std::span<float> samples, float sampleRate, float cutoff) {
  if (samples.size() < 2 || !isPositiveFinite(sampleRate) || !isPositiveFinite(cutoff)) return;
  HighPassStep step(sampleRate, cutoff, samples[0]);
  runFromSecondSample(samples, 0.0f, step);
}

void lowPass(std::span<float> samples, float sampleRate, float cutoff) {
  if (samples.size() < 2 || !isPositiveFinite(sampleRate) || !isPositiveFinite(cutoff)) return;
  LowPassStep step(sampleRate, cutoff, samples[0]);
  runFromSecondSample(samples, samples[0], step);
}

void highShelf(std::span<float> samples, float sampleRate, float frequency, float gainDecibels) {
  if (samples.size() < 3 || !isPositiveFinite(sampleRate) || !isPositiveFinite(frequency)) return;
  HighShelfStep step(sampleRate, frequency, gainDecibels);
  for (float& sample : samples) sample = step(sample);
}

}  // namespace corvane::AudioPostProcessor
