#pragma once

#include <array>
#include <cstdint>

namespace corvane {

// xoshiro256** seeded through SplitMix64: a seed reproduces a synthesis exactly. A plain value;
// copies continue independently.
class SeededRNG {
 public:
  using result_type = std::uint64_t;

  explicit SeededRNG(std::uint64_t seed);

  std::uint64_t next();
  std::uint64_t operator()() { return next(); }
  static constexpr std::uint64_t min() { return 0; }
  static constexpr std::uint64_t max() { return UINT64_MAX; }

  const std::array<std::uint64_t, 4>& state() const { return state_; }

 private:
  std::array<std::uint64_t, 4> state_;
};

}  // namespace corvane
