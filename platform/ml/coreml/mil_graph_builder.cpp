#include "platform/ml/coreml/mil_graph_builder.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/ml/coreml/onnx_proto.h"
#include "platform/ml/ml_model_error.h"
#include "platform/text/number_text.h"

namespace platform::ml::coreml {
namespace {

std::int64_t milElementCount(const MilType& type) {
  std::int64_t count = 1;
  for (const std::int64_t dimension : type.shape) {
    if (dimension < 0) return -1;
    count *= dimension;
  }
  return count;
}

std::size_t onnxElementSize(int onnxType) {
  switch (onnxType) {
    case onnx::TensorProto::INT8:
    case onnx::TensorProto::UINT8:
    case onnx::TensorProto::BOOL:
      return 1;
    case onnx::TensorProto::FLOAT16:
      return 2;
    case onnx::TensorProto::INT64:
      return 8;
    default:
      return 4;
  }
}

int milBitsOf(MilDataType type) {
  switch (type) {
    case MilDataType::uint1:
      return 1;
    case MilDataType::uint2:
      return 2;
    case MilDataType::uint3:
      return 3;
    case MilDataType::int4:
    case MilDataType::uint4:
      return 4;
    case MilDataType::uint6:
      return 6;
    case MilDataType::int8:
    case MilDataType::uint8:
    case MilDataType::boolean:
      return 8;
    case MilDataType::float16:
    case MilDataType::bfloat16:
    case MilDataType::int16:
    case MilDataType::uint16:
      return 16;
    case MilDataType::float64:
    case MilDataType::int64:
    case MilDataType::uint64:
      return 64;
    default:
      return 32;
  }
}

// Half precision to float, subnormals and infinities included.
float widenHalf(std::uint16_t bits) {
  const std::uint32_t exponent = (bits >> 10) & 0x1FU;
  const std::uint32_t mantissa = bits & 0x3FFU;
  float value = 0;
  if (exponent == 0) {
    value = std::ldexp(static_cast<float>(mantissa), -24);
  } else if (exponent == 31) {
    value = mantissa == 0 ? INFINITY : NAN;
  } else {
    value = std::ldexp(static_cast<float>(mantissa | 0x400U), static_cast<int>(exponent) - 25);
  }
  return (bits & 0x8000U) != 0 ? -value : value;
}

}  // namespace

std::vector<double> milLiteralValues(MilGraphBuilder& builder, const MilLiteral& literal) {
  const std::int64_t count = milElementCount(literal.type);
  if (!literal.type.rankKnown || count < 0) {
    throw MLModelError(MLModelErrorKind::io, "Invalid program " + builder.origin() +
                                                 ": a constant without a fixed shape");
  }
  if (!literal.blob) {
    if (literal.numbers.size() != static_cast<std::size_t>(count)) {
      throw MLModelError(MLModelErrorKind::io, "Invalid program " + builder.origin() +
                                                   ": a constant's values do not fit its shape");
    }
    return literal.numbers;
  }
  const ResolvedWeights found = builder.weights()(literal);
  const int bits = milBitsOf(found.elementType);
  const auto elements = static_cast<std::size_t>(count);
  if (found.elementType != literal.type.dataType ||
      found.size != (elements * static_cast<std::size_t>(bits) + 7) / 8) {
    throw MLModelError(MLModelErrorKind::io,
                       "Invalid program " + builder.origin() +
                           ": weights whose type or size does not fit their declaration");
  }
  const auto* bytes = static_cast<const std::uint8_t*>(found.data);
  std::vector<double> values(elements);
  for (std::size_t i = 0; i < elements; ++i) {
    const auto at = [&](std::size_t byte) { return static_cast<std::uint32_t>(bytes[byte]); };
    switch (found.elementType) {
      case MilDataType::float32: {
        const std::uint32_t word =
            at(4 * i) | at(4 * i + 1) << 8 | at(4 * i + 2) << 16 | at(4 * i + 3) << 24;
        float value = 0;
        std::memcpy(&value, &word, sizeof value);
        values[i] = value;
        break;
      }
      case MilDataType::float16:
        values[i] = widenHalf(static_cast<std::uint16_t>(at(2 * i) | at(2 * i + 1) << 8));
        break;
      case MilDataType::bfloat16: {
        const std::uint32_t word = (at(2 * i) | at(2 * i + 1) << 8) << 16;
        float value = 0;
        std::memcpy(&value, &word, sizeof value);
        values[i] = value;
        break;
      }
      case MilDataType::int8:
        values[i] = static_cast<std::int8_t>(bytes[i]);
        break;
      case MilDataType::int16:
        values[i] = static_cast<std::int16_t>(at(2 * i) | at(2 * i + 1) << 8);
        break;
      case MilDataType::uint16:
        values[i] = static_cast<std::uint16_t>(at(2 * i) | at(2 * i + 1) << 8);
        break;
      case MilDataType::int32:
        values[i] = static_cast<std::int32_t>(at(4 * i) | at(4 * i + 1) << 8 | at(4 * i + 2) << 16 |
                                              at(4 * i + 3) << 24);
        break;
      case MilDataType::uint32:
        values[i] = at(4 * i) | at(4 * i + 1) << 8 | at(4 * i + 2) << 16 | at(4 * i + 3) << 24;
        break;
      default: {
        // Sub-byte and byte elements are packed from the lowest bit of the first byte up.
        const std::size_t first = i * static_cast<std::size_t>(bits);
        std::uint32_t word = at(first / 8);
        if (first / 8 + 1 < found.size) word |= at(first / 8 + 1) << 8;
        std::uint32_t value = (word >> (first % 8)) & ((1U << bits) - 1U);
        if (found.elementType == MilDataType::int4 && (value & 0x8U) != 0) {
          values[i] = static_cast<double>(value) - 16;
        } else {
          values[i] = value;
        }
        break;
      }
    }
  }
  return values;
}

int onnxComputeType(MilDataType type) {
  switch (type) {
    case MilDataType::int8:
      return onnx::TensorProto::INT8;
    case MilDataType::uint8:
      return onnx::TensorProto::UINT8;
    case MilDataType::int16:
    case MilDataType::uint16:
    case MilDataType::int32:
    case MilDataType::uint32:
      return onnx::TensorProto::INT32;
    case MilDataType::int64:
    case MilDataType::uint64:
      return onnx::TensorProto::INT64;
    case MilDataType::boolean:
      return onnx::TensorProto::BOOL;
    default:
      return onnx::TensorProto::FLOAT;
  }
}

int onnxExchangeType(MilDataType type) {
  return type == MilDataType::float16 ? onnx::TensorProto::FLOAT16 : onnxComputeType(type);
}

MilGraphBuilder::MilGraphBuilder(onnx::GraphProto& graph, WeightResolver weights,
                                 std::string origin)
    : graph_(graph), weights_(std::move(weights)), origin_(std::move(origin)) {}

void MilGraphBuilder::fail(const MilOperation& op, const std::string& what) const {
  throw MLModelError(MLModelErrorKind::io, "Invalid program " + origin_ + " line " +
                                               platform::text::integerText(op.line) + " (" +
                                               op.type + "): " + what);
}

std::string MilGraphBuilder::tensorOf(const std::string& variable) {
  const auto found = values_.find(variable);
  if (found == values_.end()) {
    throw MLModelError(MLModelErrorKind::io, "Invalid program " + origin_ + ": " + variable +
                                                 " is used before it is set");
  }
  // A constant becomes a tensor only where an operation takes it as a tensor; many (strings,
  // axes) are read while translating and never reach the graph.
  if (found->second.tensor.empty() && found->second.literal != nullptr) {
    found->second.tensor = literalConstant(*found->second.literal);
  }
  return found->second.tensor;
}

const MilType& MilGraphBuilder::typeOf(const std::string& variable) const {
  const auto found = values_.find(variable);
  if (found == values_.end()) {
    throw MLModelError(MLModelErrorKind::io, "Invalid program " + origin_ + ": " + variable +
                                                 " is used before it is set");
  }
  return found->second.type;
}

void MilGraphBuilder::define(const std::string& variable, const MilType& type, std::string tensor) {
  if (!values_.insert_or_assign(variable, Value{std::move(tensor), type, nullptr}).second) {
    throw MLModelError(MLModelErrorKind::io,
                       "Invalid program " + origin_ + ": " + variable + " is set twice");
  }
}

const MilBinding& MilGraphBuilder::binding(const MilOperation& op, const std::string& name) const {
  const auto found = op.inputs.find(name);
  if (found == op.inputs.end() || found->second.bindings.size() != 1 || found->second.isList) {
    fail(op, "needs one value for " + name);
  }
  return found->second.bindings.front();
}

bool MilGraphBuilder::has(const MilOperation& op, const std::string& name) const {
  return op.inputs.contains(name) || op.attributes.contains(name);
}

const MilLiteral* MilGraphBuilder::literalBoundTo(const MilOperation& op,
                                                  const std::string& name) const {
  if (const auto attribute = op.attributes.find(name); attribute != op.attributes.end()) {
    return &attribute->second;
  }
  const auto found = op.inputs.find(name);
  if (found == op.inputs.end() || found->second.isList || found->second.bindings.size() != 1) {
    return nullptr;
  }
  const MilBinding& bound = found->second.bindings.front();
  return bound.literal ? &*bound.literal : literalOf(bound.variable);
}

std::string MilGraphBuilder::input(const MilOperation& op, const std::string& name) {
  if (const auto attribute = op.attributes.find(name); attribute != op.attributes.end()) {
    return literalConstant(attribute->second);
  }
  const MilBinding& bound = binding(op, name);
  return bound.literal ? literalConstant(*bound.literal) : tensorOf(bound.variable);
}

std::vector<std::string> MilGraphBuilder::inputList(const MilOperation& op,
                                                    const std::string& name) {
  const auto found = op.inputs.find(name);
  if (found == op.inputs.end() || found->second.bindings.empty())
    fail(op, "needs values for " + name);
  std::vector<std::string> tensors;
  for (const MilBinding& bound : found->second.bindings) {
    tensors.push_back(bound.literal ? literalConstant(*bound.literal) : tensorOf(bound.variable));
  }
  return tensors;
}

const MilType& MilGraphBuilder::inputType(const MilOperation& op, const std::string& name) const {
  if (const MilLiteral* literal = literalBoundTo(op, name)) return literal->type;
  return typeOf(binding(op, name).variable);
}

std::optional<std::vector<double>> MilGraphBuilder::constant(const MilOperation& op,
                                                             const std::string& name) const {
  const MilLiteral* literal = literalBoundTo(op, name);
  if (literal == nullptr || literal->blob) return std::nullopt;
  return literal->numbers;
}

std::optional<std::string> MilGraphBuilder::constantString(const MilOperation& op,
                                                           const std::string& name) const {
  const MilLiteral* literal = literalBoundTo(op, name);
  if (literal == nullptr || literal->strings.size() != 1) return std::nullopt;
  return literal->strings.front();
}

std::vector<std::int64_t> MilGraphBuilder::constantIntegers(
    const MilOperation& op, const std::string& name, std::vector<std::int64_t> fallback) const {
  if (!has(op, name)) return fallback;
  const auto values = constant(op, name);
  if (!values) fail(op, name + " must be known before running");
  std::vector<std::int64_t> integers;
  for (const double value : *values) {
    if (!(value >= -0x1p62 && value <= 0x1p62)) fail(op, name + " holds a value out of range");
    integers.push_back(static_cast<std::int64_t>(value));
  }
  return integers;
}

double MilGraphBuilder::constantNumber(const MilOperation& op, const std::string& name,
                                       double fallback) const {
  if (!has(op, name)) return fallback;
  const auto values = constant(op, name);
  if (!values || values->size() != 1) fail(op, name + " must be one known number");
  return values->front();
}

bool MilGraphBuilder::constantFlag(const MilOperation& op, const std::string& name,
                                   bool fallback) const {
  return constantNumber(op, name, fallback ? 1 : 0) != 0;
}

std::string MilGraphBuilder::output(const MilOperation& op, std::size_t index) {
  if (index >= op.outputs.size()) fail(op, "has too few outputs");
  const MilNamedType& named = op.outputs[index];
  std::string tensor = "mil/" + named.name;
  define(named.name, named.type, tensor);
  return tensor;
}

onnx::NodeProto& MilGraphBuilder::node(std::string_view type,
                                       const std::vector<std::string>& inputs,
                                       const std::vector<std::string>& outputs) {
  onnx::NodeProto& made = *graph_.add_node();
  made.set_op_type(std::string(type));
  for (const std::string& name : inputs) made.add_input(name);
  for (const std::string& name : outputs) made.add_output(name);
  return made;
}

std::string MilGraphBuilder::fresh() { return "gen/" + platform::text::integerText(nextHelper_++); }

std::string MilGraphBuilder::step(std::string_view type, const std::vector<std::string>& inputs) {
  std::string made = fresh();
  node(type, inputs, {made});
  return made;
}

std::string MilGraphBuilder::int64Constant(const std::vector<std::int64_t>& values, bool scalar) {
  onnx::TensorProto& tensor = *graph_.add_initializer();
  tensor.set_name(fresh());
  tensor.set_data_type(onnx::TensorProto::INT64);
  if (!scalar) tensor.add_dims(static_cast<std::int64_t>(values.size()));
  for (const std::int64_t value : values) tensor.add_int64_data(value);
  return tensor.name();
}

std::string MilGraphBuilder::floatConstant(const std::vector<float>& values,
                                           const std::vector<std::int64_t>& shape) {
  onnx::TensorProto& tensor = *graph_.add_initializer();
  tensor.set_name(fresh());
  tensor.set_data_type(onnx::TensorProto::FLOAT);
  for (const std::int64_t dimension : shape) tensor.add_dims(dimension);
  for (const float value : values) tensor.add_float_data(value);
  return tensor.name();
}

std::string MilGraphBuilder::externalConstant(int onnxType, const std::vector<std::int64_t>& shape,
                                              const void* data, std::size_t size) {
  onnx::TensorProto& tensor = *graph_.add_initializer();
  tensor.set_name(fresh());
  tensor.set_data_type(onnxType);
  for (const std::int64_t dimension : shape) tensor.add_dims(dimension);
  tensor.set_data_location(onnx::TensorProto::EXTERNAL);
  const auto entry = [&tensor](const char* key, std::string value) {
    onnx::StringStringEntryProto& made = *tensor.add_external_data();
    made.set_key(key);
    made.set_value(std::move(value));
  };
  // The runtime reads external data at a memory address when the location says so, which
  // lets the weights stay in the mapped weight file.
  entry("location", "*/_ORT_MEM_ADDR_/*");
  entry("offset", platform::text::integerText(reinterpret_cast<std::uintptr_t>(data)));
  entry("length", platform::text::integerText(size));
  return tensor.name();
}

const FloatWeights& MilGraphBuilder::keep(FloatWeights weights) {
  kept_.push_back(std::make_shared<const FloatWeights>(std::move(weights)));
  return *kept_.back();
}

std::string MilGraphBuilder::literalConstant(const MilLiteral& literal) {
  const MilType& type = literal.type;
  const std::int64_t count = milElementCount(type);
  if (type.kind != MilType::Kind::tensor || !type.rankKnown || count < 0) {
    throw MLModelError(MLModelErrorKind::io,
                       "Invalid program " + origin_ + ": a constant without a fixed shape");
  }
  const int onnxType = onnxComputeType(type.dataType);
  if (literal.blob) {
    const ResolvedWeights found = weights_(literal);
    if (found.elementType == MilDataType::float16) {
      // The runtime's CPU kernels compute in fp32, so half-precision weights are widened once.
      if (found.size != static_cast<std::size_t>(count) * 2) {
        throw MLModelError(MLModelErrorKind::io, "Invalid program " + origin_ +
                                                     ": a weight's size does not fit its shape");
      }
      FloatWeights widened(static_cast<std::size_t>(count));
      const auto* halves = static_cast<const std::uint8_t*>(found.data);
      for (std::size_t i = 0; i < widened.size(); ++i) {
        widened[i] =
            widenHalf(static_cast<std::uint16_t>(halves[2 * i] | (halves[2 * i + 1] << 8)));
      }
      const FloatWeights& kept = keep(std::move(widened));
      return externalConstant(onnxType, type.shape, kept.data(), kept.size() * sizeof(float));
    }
    const bool direct =
        found.elementType == type.dataType &&
        (found.elementType == MilDataType::float32 || found.elementType == MilDataType::int8 ||
         found.elementType == MilDataType::uint8 || found.elementType == MilDataType::int32);
    if (direct) {
      if (found.size != static_cast<std::size_t>(count) * onnxElementSize(onnxType)) {
        throw MLModelError(MLModelErrorKind::io, "Invalid program " + origin_ +
                                                     ": a weight's size does not fit its shape");
      }
      return externalConstant(onnxType, type.shape, found.data, found.size);
    }
    // Element types the graph has no layout for (16-bit and sub-byte integers, bf16) are
    // decoded into the graph's own type.
    MilLiteral decoded;
    decoded.type = type;
    decoded.numbers = milLiteralValues(*this, literal);
    return literalConstant(decoded);
  }
  if (literal.numbers.size() != static_cast<std::size_t>(count)) {
    throw MLModelError(MLModelErrorKind::io,
                       "Invalid program " + origin_ + ": a constant's values do not fit its shape");
  }
  onnx::TensorProto& tensor = *graph_.add_initializer();
  tensor.set_name(fresh());
  tensor.set_data_type(onnxType);
  for (const std::int64_t dimension : type.shape) tensor.add_dims(dimension);
  for (const double value : literal.numbers) {
    switch (onnxType) {
      case onnx::TensorProto::FLOAT:
        tensor.add_float_data(static_cast<float>(value));
        break;
      case onnx::TensorProto::INT64:
        tensor.add_int64_data(static_cast<std::int64_t>(value));
        break;
      default:  // int32, int8, uint8 and bool all travel in int32_data
        tensor.add_int32_data(static_cast<std::int32_t>(value));
        break;
    }
  }
  return tensor.name();
}

const MilLiteral* MilGraphBuilder::literalOf(const std::string& variable) const {
  const auto found = values_.find(variable);
  return found == values_.end() ? nullptr : found->second.literal;
}

void MilGraphBuilder::defineLiteral(const std::string& variable, const MilLiteral& literal) {
  if (!values_.emplace(variable, Value{std::string(), literal.type, &literal}).second) {
    throw MLModelError(MLModelErrorKind::io,
                       "Invalid program " + origin_ + ": " + variable + " is set twice");
  }
}

}  // namespace platform::ml::coreml
