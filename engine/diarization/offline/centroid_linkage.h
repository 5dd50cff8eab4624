#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

// Centroid-linkage agglomerative clustering of `n` observations of `d` values (row-major at
// `observations`): at each step the two clusters whose centroids are nearest merge, the new
// centroid being their size-weighted mean. Writes n − 1 rows of four doubles to `linkage`, in
// merge order: the smaller and larger cluster id (observations are 0 … n−1, the cluster of row i
// is n + i), the Euclidean distance of the centroids, the size of the new cluster. Inversions
// (a merge nearer than an earlier one) are kept as they come.
//
// Status: 0 success (n < 2 writes nothing); 1 a null pointer or d = 0; 2 n or d beyond 32-bit
// signed; 3 `capacity` (in doubles) below 4(n−1); 4 out of memory; 5 a distance is NaN.
std::uint32_t centroidLinkage(const double* observations, std::size_t n, std::size_t d,
                              double* linkage, std::size_t capacity);

}  // namespace corvane
