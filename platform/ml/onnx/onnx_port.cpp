#include "platform/ml/onnx/onnx_port.h"

namespace platform::ml::onnx {
namespace {

// Element type codes of ONNX tensors.
enum ElementType : int {
  kFloat = 1,
  kUint8 = 2,
  kInt8 = 3,
  kInt32 = 6,
  kInt64 = 7,
  kBool = 9,
  kFloat16 = 10,
  kDouble = 11,
};

}  // namespace

std::optional<OnnxPortType> onnxPortType(int elementType) {
  switch (elementType) {
    case kFloat:
      return OnnxPortType{ElementKind::float32, MLMultiArrayDataType::float32};
    case kFloat16:
      return OnnxPortType{ElementKind::float16, MLMultiArrayDataType::float16};
    case kDouble:
      return OnnxPortType{ElementKind::float64, MLMultiArrayDataType::float64};
    case kInt32:
      return OnnxPortType{ElementKind::int32, MLMultiArrayDataType::int32};
    case kInt64:
      return OnnxPortType{ElementKind::int64, MLMultiArrayDataType::int32};
    case kInt8:
      return OnnxPortType{ElementKind::int8, MLMultiArrayDataType::int8};
    case kUint8:
      return OnnxPortType{ElementKind::uint8, MLMultiArrayDataType::int32};
    case kBool:
      return OnnxPortType{ElementKind::boolean, MLMultiArrayDataType::int8};
    default:
      return std::nullopt;
  }
}

}  // namespace platform::ml::onnx
