#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/element_copy.h"
#include "platform/ml/ml_model_description.h"

namespace platform::ml::onnx {

// One graph input or output as the engine binds it. `elementType` is the ONNX tensor element
// type code.
struct OnnxPort {
  std::string name;
  int elementType = 1;
  ElementKind graphKind = ElementKind::float32;
  MLMultiArrayDataType arrayType = MLMultiArrayDataType::float32;
  std::vector<std::int64_t> graphShape;  // -1 where the graph leaves a dimension open
  bool scalar = false;                   // rank 0 in the graph, [1] for callers
  std::string stateName;                 // set for the halves of a state pair
  MLMultiArrayShapeConstraint constraint;
};

// How a graph tensor type is handed over: the graph's element kind and the multi-array type
// callers see. 64-bit integers (ArgMax, TopK) and bytes come out as Int32, booleans as Int8.
struct OnnxPortType {
  ElementKind graphKind;
  MLMultiArrayDataType arrayType;
};

// None for element types the layer does not hand over (strings, complex numbers, ...).
std::optional<OnnxPortType> onnxPortType(int elementType);

}  // namespace platform::ml::onnx
