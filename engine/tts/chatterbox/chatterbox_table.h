#pragma once

#include <cstdint>
#include <vector>

namespace corvane {

// One two-dimensional float tensor, row-major: row r starts at r x cols.
struct ChatterboxTable {
  std::int64_t rows = 0;
  std::int64_t cols = 0;
  std::vector<float> values;

  const float* row(std::int64_t index) const { return values.data() + index * cols; }
  bool operator==(const ChatterboxTable&) const = default;
};

}  // namespace corvane
