#pragma once

#include <span>

// Filters for synthesized speech, applied in place to mono 32-bit samples: a high-pass against
// rumble, an optional high-shelf cut against harshness and an optional low-pass. Pure functions
// of their arguments: they allocate nothing and may run on any thread. A sample rate or
// frequency that is not a finite positive number leaves the buffer alone.
namespace corvane::AudioPostProcessor {

// High-pass at 80 Hz; then, for a gain below 0 dB only, a shelf at 6000 Hz; then, when asked, a
// low-pass at 10000 Hz.
void process(std::span<float> samples, float sampleRate, float shelfGainDecibels,
             bool lowPassEnabled);

// One-pole RC filters. The high-pass starts in its steady state for the first sample, so a
// signal that does not start at zero gets no step at its start.
void highPass(std::span<float> samples, float sampleRate, float cutoff);
void lowPass(std::span<float> samples, float sampleRate, float cutoff);

// A biquad high shelf (the cookbook's form), run from zero state.
void highShelf(std::span<float> samples, float sampleRate, float frequency, float gainDecibels);

}  // namespace corvane::AudioPostProcessor
