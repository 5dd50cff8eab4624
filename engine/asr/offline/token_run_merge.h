#pragma once

#include <span>
#include <vector>

namespace corvane {

// Joins the ids of the next overlapping window onto the ids so far. The longest run of equal
// consecutive ids shared by the last `span` ids so far and the first `span` ids of the next
// window marks the overlap (among equally long runs the earliest in the ids so far, then in the
// next window). A run of at least `minRun` ids cuts the ids so far at the run's end and
// continues with the next window's ids after its copy of the run; a shorter one joins the two
// whole.
std::vector<int> longestCommonTokenRun(std::span<const int> idsSoFar, std::span<const int> next,
                                       int span, int minRun);

}  // namespace corvane
