#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace platform::ml {

// "[1, 80, 3000]": a shape or strides as the layer's error messages show them.
std::string shapeText(std::span<const std::int64_t> shape);

}  // namespace platform::ml
