#include "engine/diarization/sortformer/offline_sortformer_alignment.h"

#include <limits>
#include <numeric>
#include <utility>

namespace corvane {
namespace {

// Visits the permutations in the order of a swap recursion: position `depth` first unchanged,
// then swapped with each later position in turn.
template <typename Visit>
void visitSlotPermutations(std::vector<std::int64_t>& order, std::size_t depth, Visit& visit) {
  if (depth + 1 >= order.size()) {
    visit(order);
    return;
  }
  visitSlotPermutations(order, depth + 1, visit);
  for (std::size_t j = depth + 1; j < order.size(); ++j) {
    std::swap(order[depth], order[j]);
    visitSlotPermutations(order, depth + 1, visit);
    std::swap(order[depth], order[j]);
  }
}

}  // namespace

std::vector<std::int64_t> alignSortformerSpeakers(std::span<const float> previous,
                                                  std::span<const float> next, std::int64_t frames,
                                                  std::int64_t speakers) {
  std::vector<std::int64_t> identity(static_cast<std::size_t>(std::max<std::int64_t>(speakers, 0)));
  std::iota(identity.begin(), identity.end(), 0);
  const auto needed = static_cast<std::size_t>(std::max<std::int64_t>(frames * speakers, 0));
  if (frames <= 0 || speakers <= 0 || previous.size() < needed || next.size() < needed) {
    return identity;
  }
  const auto k = static_cast<std::size_t>(speakers);
  std::vector<float> similarity(k * k, 0.0f);
  for (std::int64_t frame = 0; frame < frames; ++frame) {
    const float* before = previous.data() + frame * speakers;
    const float* after = next.data() + frame * speakers;
    for (std::size_t a = 0; a < k; ++a) {
      if (before[a] == 0.0f) continue;
      for (std::size_t b = 0; b < k; ++b) similarity[a * k + b] += before[a] * after[b];
    }
  }
  float best = std::numeric_limits<float>::lowest();
  std::vector<std::int64_t> chosen = identity;
  std::vector<std::int64_t> order = identity;
  auto score = [&](const std::vector<std::int64_t>& candidate) {
    float total = 0.0f;
    for (std::size_t a = 0; a < k; ++a) {
      total += similarity[a * k + static_cast<std::size_t>(candidate[a])];
    }
    if (total > best) {
      best = total;
      chosen = candidate;
    }
  };
  visitSlotPermutations(order, 0, score);
  std::vector<std::int64_t> inverse(k);
  for (std::size_t a = 0; a < k; ++a)
    inverse[static_cast<std::size_t>(chosen[a])] = static_cast<std::int64_t>(a);
  return inverse;
}

}  // namespace corvane
