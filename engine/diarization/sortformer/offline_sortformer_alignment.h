#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace corvane {

// Which merged slot each slot of a new window continues: the permutation that maximises the
// summed products of the two blocks' activities over their `frames` shared frames, found by
// trying every permutation of `speakers` slots (the identity wins ties). The identity when a
// block is too short. Blocks are frame-major, `speakers` values a frame.
std::vector<std::int64_t> alignSortformerSpeakers(std::span<const float> previous,
                                                  std::span<const float> next, std::int64_t frames,
                                                  std::int64_t speakers);

}  // namespace corvane
