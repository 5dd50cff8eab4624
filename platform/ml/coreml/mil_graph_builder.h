#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ml/coreml/mil_program.h"

namespace onnx {
class GraphProto;
class NodeProto;
}  // namespace onnx

namespace platform::ml::coreml {

// Float weights as the graph computes them (every float type runs as fp32 here).
using FloatWeights = std::vector<float>;

// Finds the tensor a weight reference names: its element type and bytes, kept alive by the
// returned owner for as long as the graph is in use.
struct ResolvedWeights {
  MilDataType elementType;
  const void* data;
  std::size_t size;
};
using WeightResolver = std::function<ResolvedWeights(const MilLiteral& literal)>;

// Builds one ONNX graph from one program function: MIL variables become tensors named
// "mil/<name>", helper tensors "gen/<n>", so neither can meet the graph's own inputs and
// outputs, which keep the program's names. Operation lowerings (mil_operations.cpp) use it.
class MilGraphBuilder {
 public:
  MilGraphBuilder(onnx::GraphProto& graph, WeightResolver weights, std::string origin);

  onnx::GraphProto& graph() { return graph_; }
  const std::string& origin() const { return origin_; }

  // The ONNX tensor of a variable, and its program type.
  std::string tensorOf(const std::string& variable);
  const MilType& typeOf(const std::string& variable) const;
  void define(const std::string& variable, const MilType& type, std::string tensor);

  // The tensor an input of `op` is bound to (a variable, or a literal made into a constant).
  // Throws when the operation lacks it.
  std::string input(const MilOperation& op, const std::string& name);
  std::vector<std::string> inputList(const MilOperation& op, const std::string& name);
  bool has(const MilOperation& op, const std::string& name) const;
  const MilType& inputType(const MilOperation& op, const std::string& name) const;
  // The values of an input known while translating (a literal or a constant's), as numbers or
  // one string; none when the input is absent or computed.
  std::optional<std::vector<double>> constant(const MilOperation& op,
                                              const std::string& name) const;
  std::optional<std::string> constantString(const MilOperation& op, const std::string& name) const;
  std::vector<std::int64_t> constantIntegers(const MilOperation& op, const std::string& name,
                                             std::vector<std::int64_t> fallback) const;
  double constantNumber(const MilOperation& op, const std::string& name, double fallback) const;
  bool constantFlag(const MilOperation& op, const std::string& name, bool fallback) const;

  // The tensor of output `index` of `op`, defined with its declared type.
  std::string output(const MilOperation& op, std::size_t index = 0);

  onnx::NodeProto& node(std::string_view type, const std::vector<std::string>& inputs,
                        const std::vector<std::string>& outputs);
  // A node with one new helper output, returned.
  std::string step(std::string_view type, const std::vector<std::string>& inputs);
  std::string fresh();

  std::string int64Constant(const std::vector<std::int64_t>& values, bool scalar = false);
  std::string floatConstant(const std::vector<float>& values,
                            const std::vector<std::int64_t>& shape);
  // A constant tensor of a literal (inline values, or weights referenced in a weight file).
  std::string literalConstant(const MilLiteral& literal);
  // A constant over memory the caller keeps alive while the graph is in use.
  std::string externalConstant(int onnxType, const std::vector<std::int64_t>& shape,
                               const void* data, std::size_t size);
  // Keeps expanded weights alive with the graph.
  const FloatWeights& keep(FloatWeights weights);
  std::vector<std::shared_ptr<const FloatWeights>> takeKeptWeights() { return std::move(kept_); }

  // The literal a constant variable was defined by, if any. A constant's literal stays in the
  // program, which outlives the builder.
  const MilLiteral* literalOf(const std::string& variable) const;
  void defineLiteral(const std::string& variable, const MilLiteral& literal);
  const WeightResolver& weights() const { return weights_; }

  [[noreturn]] void fail(const MilOperation& op, const std::string& what) const;

 private:
  struct Value {
    std::string tensor;
    MilType type;
    const MilLiteral* literal = nullptr;
  };
  const MilBinding& binding(const MilOperation& op, const std::string& name) const;
  const MilLiteral* literalBoundTo(const MilOperation& op, const std::string& name) const;

  onnx::GraphProto& graph_;
  WeightResolver weights_;
  std::string origin_;
  std::map<std::string, Value> values_;
  std::vector<std::shared_ptr<const FloatWeights>> kept_;
  std::size_t nextHelper_ = 0;
};

// The values of a literal's elements (inline, or weights of any element type the weight file
// holds, sub-byte ones unpacked), for operations that decode weights at load. Throws
// MLModelError(io) when their count does not fit the literal's shape.
std::vector<double> milLiteralValues(MilGraphBuilder& builder, const MilLiteral& literal);

// The ONNX element type the graph computes an element type in (floats as fp32, 16-bit
// integers as int32), and the one a graph input or output of that type is exchanged in.
int onnxComputeType(MilDataType type);
int onnxExchangeType(MilDataType type);

}  // namespace platform::ml::coreml
