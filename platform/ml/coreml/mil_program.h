#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::ml::coreml {

// The element types a program names ("fp32", "int8", ...).
enum class MilDataType {
  float16,
  float32,
  float64,
  bfloat16,
  int4,
  int8,
  int16,
  int32,
  int64,
  uint1,
  uint2,
  uint3,
  uint4,
  uint6,
  uint8,
  uint16,
  uint32,
  uint64,
  boolean,
  string,
};

// The type of a value: a tensor (rank 0 for a scalar), a state holding a tensor, or one of the
// container types (list, dict, tuple) that only appear in attributes and are kept unread.
struct MilType {
  enum class Kind { tensor, state, other };
  Kind kind = Kind::tensor;
  MilDataType dataType = MilDataType::float32;
  std::vector<std::int64_t> shape;  // -1 where the program leaves a dimension open ("?")
  bool rankKnown = true;            // false for "tensor<fp32, *>"-like unranked tensors
};

// A value written in the program text. Numbers keep their text's value as a double, which is
// exact for every integer type the programs use up to 2^53; a tensor of weights names its blob
// instead.
struct MilLiteral {
  MilType type;
  std::vector<double> numbers;
  std::vector<std::string> strings;
  struct Blob {
    std::string path;  // as written, "@model_path/weights/weight.bin"
    std::uint64_t offset = 0;
  };
  std::optional<Blob> blob;
};

// What one input of an operation is bound to: a variable or a literal; a list input ("values"
// of concat) binds several.
struct MilBinding {
  std::string variable;
  std::optional<MilLiteral> literal;
};

struct MilArgument {
  std::vector<MilBinding> bindings;
  bool isList = false;
};

struct MilNamedType {
  std::string name;
  MilType type;
};

struct MilOperation {
  std::string type;
  std::vector<MilNamedType> outputs;
  std::map<std::string, MilArgument> inputs;
  std::map<std::string, MilLiteral> attributes;
  int line = 0;
};

struct MilFunction {
  std::string name;
  std::string opset;  // "ios17"
  std::vector<MilNamedType> inputs;
  std::vector<MilOperation> operations;
  std::vector<std::string> outputs;
};

struct MilProgram {
  std::string version;
  std::vector<MilFunction> functions;

  const MilFunction* function(const std::string& name) const;
};

// The type name a program writes for an element type, and back.
const char* milDataTypeName(MilDataType type);
std::optional<MilDataType> milDataTypeNamed(std::string_view name);

}  // namespace platform::ml::coreml
