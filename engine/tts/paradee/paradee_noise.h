#pragma once

#include <cstdint>
#include <span>

// The acoustic model's Gaussian noise: SplitMix64 draws turned into standard normal values by
// Box–Muller, both branches, in 32-bit float arithmetic. A seed gives the same noise on every run,
// so a seed reproduces the audio.
namespace corvane::ParadeeNoise {

// Seed 0 is replaced by the generator's increment: seeds 0 and 0x9E3779B97F4A7C15 give the same
// noise.
std::uint64_t effectiveSeed(std::uint64_t seed);

// Fills `destination` from a generator started at `seed`, pair by pair: two draws u1, u2 in
// (0, 1] give r cos θ and r sin θ with r = sqrt(−2 ln u1) and θ = 6.283185 u2. An odd last
// position takes the cosine value of its pair.
void fill(std::uint64_t seed, std::span<float> destination);

}  // namespace corvane::ParadeeNoise
