#pragma once

#include <string_view>

namespace ferrowind {

// Where a model, or the whole engine, stands. A single model wrapper reports only `unloaded`
// and `loaded`.
enum class ModelState {
  unloading,
  unloaded,
  loading,
  loaded,
  prewarming,
  prewarmed,
  downloading,
  downloaded,
};

}  // namespace ferrowind
