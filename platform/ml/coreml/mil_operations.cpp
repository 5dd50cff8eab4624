#include "platform/ml/coreml/mil_operations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>

#include "platform/ml/coreml/onnx_proto.h"
#include "platform/ml/float16.h"

namespace platform::ml::coreml {
namespace {

using Op = MilOperation;
using Builder = MilGraphBuilder;

void setIntAttribute(onnx::NodeProto& node, const char* name, std::int64_t value) {
  onnx::AttributeProto& attribute = *node.add_attribute();
  attribute.set_name(name);
  attribute.set_type(onnx::AttributeProto::INT);
  attribute.set_i(value);
}

void setIntsAttribute(onnx::NodeProto& node, const char* name,
                      const std::vector<std::int64_t>& values) {
  onnx::AttributeProto& attribute = *node.add_attribute();
  attribute.set_name(name);
  attribute.set_type(onnx::AttributeProto::INTS);
  for (const std::int64_t value : values) attribute.add_ints(value);
}

void setStringAttribute(onnx::NodeProto& node, const char* name, const std::string& value) {
  onnx::AttributeProto& attribute = *node.add_attribute();
  attribute.set_name(name);
  attribute.set_type(onnx::AttributeProto::STRING);
  attribute.set_s(value);
}

std::int64_t rankOf(const MilType& type) { return static_cast<std::int64_t>(type.shape.size()); }

// A negative axis counts from the end; out-of-range axes are the program's fault.
std::int64_t normalAxis(const Builder& b, const Op& op, std::int64_t axis, std::int64_t rank) {
  if (axis < -rank || axis >= std::max<std::int64_t>(rank, 1)) b.fail(op, "an axis out of range");
  return axis < 0 ? axis + rank : axis;
}

bool isFloat(MilDataType type) {
  return type == MilDataType::float16 || type == MilDataType::float32 ||
         type == MilDataType::float64 || type == MilDataType::bfloat16;
}

std::string floatScalar(Builder& b, float value) { return b.floatConstant({value}, {}); }

// Operations that map one-to-one onto an ONNX operator with the same inputs x (and y).
void lowerElementwise(Builder& b, const Op& op, std::string_view onnxType) {
  std::vector<std::string> inputs{b.input(op, "x")};
  if (b.has(op, "y")) inputs.push_back(b.input(op, "y"));
  b.node(onnxType, inputs, {b.output(op)});
}

void lowerNegatedComparison(Builder& b, const Op& op) {
  const std::string equal = b.step("Equal", {b.input(op, "x"), b.input(op, "y")});
  b.node("Not", {equal}, {b.output(op)});
}

// floor_div and mod round toward negative infinity, also for integers, where ONNX's Div
// truncates: both are computed through floats.
std::string flooredQuotient(Builder& b, const Op& op, std::string& x, std::string& y) {
  const MilType& type = b.inputType(op, "x");
  x = b.input(op, "x");
  y = b.input(op, "y");
  if (!isFloat(type.dataType)) {
    onnx::NodeProto& castX = b.node("Cast", {x}, {b.fresh()});
    setIntAttribute(castX, "to", onnx::TensorProto::FLOAT);
    x = castX.output(0);
    onnx::NodeProto& castY = b.node("Cast", {y}, {b.fresh()});
    setIntAttribute(castY, "to", onnx::TensorProto::FLOAT);
    y = castY.output(0);
  }
  return b.step("Floor", {b.step("Div", {x, y})});
}

void finishInType(Builder& b, const Op& op, const std::string& value) {
  const MilType& type = op.outputs.empty() ? b.inputType(op, "x") : op.outputs.front().type;
  onnx::NodeProto& cast = b.node("Cast", {value}, {b.output(op)});
  setIntAttribute(cast, "to", onnxComputeType(type.dataType));
}

void lowerFloorDiv(Builder& b, const Op& op) {
  std::string x, y;
  finishInType(b, op, flooredQuotient(b, op, x, y));
}

void lowerMod(Builder& b, const Op& op) {
  std::string x, y;
  const std::string quotient = flooredQuotient(b, op, x, y);
  finishInType(b, op, b.step("Sub", {x, b.step("Mul", {quotient, y})}));
}

// log, rsqrt and inverse add their epsilon before the function, with MIL's own defaults.
void lowerLog(Builder& b, const Op& op) {
  const auto epsilon = static_cast<float>(b.constantNumber(op, "epsilon", 1e-45));
  b.node("Log", {b.step("Add", {b.input(op, "x"), floatScalar(b, epsilon)})}, {b.output(op)});
}

void lowerRsqrt(Builder& b, const Op& op) {
  const auto epsilon = static_cast<float>(b.constantNumber(op, "epsilon", 1e-12));
  const std::string root =
      b.step("Sqrt", {b.step("Add", {b.input(op, "x"), floatScalar(b, epsilon)})});
  b.node("Reciprocal", {root}, {b.output(op)});
}

void lowerInverse(Builder& b, const Op& op) {
  const auto epsilon = static_cast<float>(b.constantNumber(op, "epsilon", 1e-4));
  b.node("Reciprocal", {b.step("Add", {b.input(op, "x"), floatScalar(b, epsilon)})},
         {b.output(op)});
}

void lowerSquare(Builder& b, const Op& op) {
  const std::string x = b.input(op, "x");
  b.node("Mul", {x, x}, {b.output(op)});
}

void lowerSilu(Builder& b, const Op& op) {
  const std::string x = b.input(op, "x");
  b.node("Mul", {x, b.step("Sigmoid", {x})}, {b.output(op)});
}

void lowerGelu(Builder& b, const Op& op) {
  const std::string x = b.input(op, "x");
  const std::string mode = b.constantString(op, "mode").value_or("EXACT");
  std::string gate;
  if (mode == "EXACT") {
    const std::string erf =
        b.step("Erf", {b.step("Mul", {x, floatScalar(b, static_cast<float>(M_SQRT1_2))})});
    gate = b.step("Mul", {b.step("Add", {erf, floatScalar(b, 1.0F)}), floatScalar(b, 0.5F)});
  } else if (mode == "TANH_APPROXIMATION") {
    const std::string cube = b.step("Mul", {x, b.step("Mul", {x, x})});
    const std::string inner =
        b.step("Mul", {b.step("Add", {x, b.step("Mul", {cube, floatScalar(b, 0.044715F)})}),
                       floatScalar(b, static_cast<float>(std::sqrt(2.0 / M_PI)))});
    gate = b.step("Mul", {b.step("Add", {b.step("Tanh", {inner}), floatScalar(b, 1.0F)}),
                          floatScalar(b, 0.5F)});
  } else if (mode == "SIGMOID_APPROXIMATION") {
    gate = b.step("Sigmoid", {b.step("Mul", {x, floatScalar(b, 1.702F)})});
  } else {
    b.fail(op, "unknown mode " + mode);
  }
  b.node("Mul", {x, gate}, {b.output(op)});
}

void lowerClip(Builder& b, const Op& op) {
  b.node("Clip", {b.input(op, "x"), b.input(op, "alpha"), b.input(op, "beta")}, {b.output(op)});
}

void lowerSoftmax(Builder& b, const Op& op) {
  onnx::NodeProto& node = b.node("Softmax", {b.input(op, "x")}, {b.output(op)});
  setIntAttribute(node, "axis", b.constantIntegers(op, "axis", {-1}).at(0));
}

void lowerCast(Builder& b, const Op& op) {
  onnx::NodeProto& node = b.node("Cast", {b.input(op, "x")}, {b.output(op)});
  setIntAttribute(node, "to", onnxComputeType(op.outputs.front().type.dataType));
}

// The last two dimensions of x, swapped.
std::string swapLastTwo(Builder& b, const std::string& x, std::int64_t rank) {
  std::vector<std::int64_t> order(static_cast<std::size_t>(rank));
  std::iota(order.begin(), order.end(), 0);
  std::swap(order[order.size() - 1], order[order.size() - 2]);
  onnx::NodeProto& node = b.node("Transpose", {x}, {b.fresh()});
  setIntsAttribute(node, "perm", order);
  return node.output(0);
}

void lowerMatmul(Builder& b, const Op& op) {
  std::string x = b.input(op, "x");
  std::string y = b.input(op, "y");
  const std::int64_t rankX = rankOf(b.inputType(op, "x"));
  const std::int64_t rankY = rankOf(b.inputType(op, "y"));
  if (b.constantFlag(op, "transpose_x", false)) {
    if (rankX < 2) b.fail(op, "transposes a vector");
    x = swapLastTwo(b, x, rankX);
  }
  if (b.constantFlag(op, "transpose_y", false)) {
    if (rankY < 2) b.fail(op, "transposes a vector");
    y = swapLastTwo(b, y, rankY);
  }
  b.node("MatMul", {x, y}, {b.output(op)});
}

// linear's weight is [out, in], which Gemm takes as it is (transB): the runtime packs it once
// straight from the weight file, where a transposed copy would first be folded into a second
// one. Gemm multiplies matrices, so other ranks of x are flattened around it.
void lowerLinear(Builder& b, const Op& op) {
  const MilType& weightType = b.inputType(op, "weight");
  if (rankOf(weightType) != 2) b.fail(op, "needs a matrix weight");
  const std::string x = b.input(op, "x");
  const std::int64_t rank = rankOf(b.inputType(op, "x"));
  std::vector<std::string> inputs{
      rank == 2 ? x : b.step("Reshape", {x, b.int64Constant({-1, weightType.shape[1]})}),
      b.input(op, "weight")};
  if (b.has(op, "bias")) inputs.push_back(b.input(op, "bias"));
  if (rank == 2) {
    setIntAttribute(b.node("Gemm", inputs, {b.output(op)}), "transB", 1);
    return;
  }
  onnx::NodeProto& product = b.node("Gemm", inputs, {b.fresh()});
  setIntAttribute(product, "transB", 1);
  // x's leading dimensions, then the weight's rows.
  onnx::NodeProto& leading = b.node(
      "Slice",
      {b.step("Shape", {x}), b.int64Constant({0}), b.int64Constant({-1}), b.int64Constant({0})},
      {b.fresh()});
  onnx::NodeProto& shape =
      b.node("Concat", {leading.output(0), b.int64Constant({weightType.shape[0]})}, {b.fresh()});
  setIntAttribute(shape, "axis", 0);
  b.node("Reshape", {product.output(0), shape.output(0)}, {b.output(op)});
}

void lowerReshape(Builder& b, const Op& op) {
  std::string shape;
  if (const auto known = b.constant(op, "shape")) {
    shape = b.int64Constant(b.constantIntegers(op, "shape", {}));
  } else {
    onnx::NodeProto& cast = b.node("Cast", {b.input(op, "shape")}, {b.fresh()});
    setIntAttribute(cast, "to", onnx::TensorProto::INT64);
    shape = cast.output(0);
  }
  b.node("Reshape", {b.input(op, "x"), shape}, {b.output(op)});
}

void lowerTranspose(Builder& b, const Op& op) {
  onnx::NodeProto& node = b.node("Transpose", {b.input(op, "x")}, {b.output(op)});
  setIntsAttribute(node, "perm", b.constantIntegers(op, "perm", {}));
}

void lowerConcat(Builder& b, const Op& op) {
  if (b.constantFlag(op, "interleave", false)) b.fail(op, "interleaving is not supported");
  onnx::NodeProto& node = b.node("Concat", b.inputList(op, "values"), {b.output(op)});
  setIntAttribute(node, "axis", b.constantIntegers(op, "axis", {}).at(0));
}

void lowerExpandDims(Builder& b, const Op& op) {
  b.node("Unsqueeze", {b.input(op, "x"), b.int64Constant(b.constantIntegers(op, "axes", {}))},
         {b.output(op)});
}

void lowerSqueeze(Builder& b, const Op& op) {
  std::vector<std::string> inputs{b.input(op, "x")};
  if (b.has(op, "axes")) inputs.push_back(b.int64Constant(b.constantIntegers(op, "axes", {})));
  b.node("Squeeze", inputs, {b.output(op)});
}

// Reductions keep no reduced dimension unless keep_dims says so; without axes they reduce all.
void lowerReduction(Builder& b, const Op& op, std::string_view onnxType, bool axesAsInput) {
  const std::string x = b.input(op, "x");
  std::vector<std::int64_t> axes = b.constantIntegers(op, "axes", {});
  if (axes.empty()) {
    axes.resize(b.inputType(op, "x").shape.size());
    std::iota(axes.begin(), axes.end(), 0);
  }
  std::vector<std::string> inputs{x};
  if (axesAsInput) inputs.push_back(b.int64Constant(axes));
  onnx::NodeProto& node = b.node(onnxType, inputs, {b.output(op)});
  if (!axesAsInput) setIntsAttribute(node, "axes", axes);
  setIntAttribute(node, "keepdims", b.constantFlag(op, "keep_dims", false) ? 1 : 0);
}

void lowerArgmax(Builder& b, const Op& op, std::string_view onnxType) {
  onnx::NodeProto& node = b.node(onnxType, {b.input(op, "x")}, {b.fresh()});
  setIntAttribute(node, "axis", b.constantIntegers(op, "axis", {-1}).at(0));
  setIntAttribute(node, "keepdims", b.constantFlag(op, "keep_dims", false) ? 1 : 0);
  onnx::NodeProto& cast = b.node("Cast", {node.output(0)}, {b.output(op)});
  setIntAttribute(cast, "to", onnxComputeType(op.outputs.front().type.dataType));
}

// layer_norm may normalise any axes, not only trailing ones, so it is spelled out: gamma and
// beta have the normalised axes' sizes and are reshaped to broadcast over the others.
void lowerLayerNorm(Builder& b, const Op& op) {
  const MilType& type = b.inputType(op, "x");
  const std::int64_t rank = rankOf(type);
  std::vector<std::int64_t> axes = b.constantIntegers(op, "axes", {});
  for (std::int64_t& axis : axes) axis = normalAxis(b, op, axis, rank);
  std::sort(axes.begin(), axes.end());
  const auto epsilon = static_cast<float>(b.constantNumber(op, "epsilon", 1e-5));
  const std::string x = b.input(op, "x");
  const auto mean = [&](const std::string& of) {
    onnx::NodeProto& node = b.node("ReduceMean", {of}, {b.fresh()});
    setIntsAttribute(node, "axes", axes);
    setIntAttribute(node, "keepdims", 1);
    return node.output(0);
  };
  const std::string centred = b.step("Sub", {x, mean(x)});
  const std::string variance = mean(b.step("Mul", {centred, centred}));
  std::string result = b.step(
      "Div", {centred, b.step("Sqrt", {b.step("Add", {variance, floatScalar(b, epsilon)})})});
  std::vector<std::int64_t> broadcast(static_cast<std::size_t>(rank), 1);
  for (const std::int64_t axis : axes) {
    const std::int64_t size = type.shape[static_cast<std::size_t>(axis)];
    broadcast[static_cast<std::size_t>(axis)] = size < 0 ? -1 : size;
  }
  const std::string shape = b.int64Constant(broadcast);
  if (b.has(op, "gamma")) {
    result = b.step("Mul", {result, b.step("Reshape", {b.input(op, "gamma"), shape})});
  }
  if (b.has(op, "beta")) {
    result = b.step("Add", {result, b.step("Reshape", {b.input(op, "beta"), shape})});
  }
  b.node("Identity", {result}, {b.output(op)});
}

// conv's pad lists [begin, end] per spatial dimension; ONNX lists all begins, then all ends.
void lowerConv(Builder& b, const Op& op) {
  std::vector<std::string> inputs{b.input(op, "x"), b.input(op, "weight")};
  if (b.has(op, "bias")) inputs.push_back(b.input(op, "bias"));
  onnx::NodeProto& node = b.node("Conv", inputs, {b.output(op)});
  const std::size_t spatial = b.inputType(op, "x").shape.size() - 2;
  setIntsAttribute(node, "strides",
                   b.constantIntegers(op, "strides", std::vector<std::int64_t>(spatial, 1)));
  setIntsAttribute(node, "dilations",
                   b.constantIntegers(op, "dilations", std::vector<std::int64_t>(spatial, 1)));
  setIntAttribute(node, "group", b.constantIntegers(op, "groups", {1}).at(0));
  const std::string padType = b.constantString(op, "pad_type").value_or("valid");
  if (padType == "custom") {
    const auto pad = b.constantIntegers(op, "pad", std::vector<std::int64_t>(2 * spatial, 0));
    if (pad.size() != 2 * spatial) b.fail(op, "pad does not fit the spatial dimensions");
    std::vector<std::int64_t> pads(2 * spatial);
    for (std::size_t i = 0; i < spatial; ++i) {
      pads[i] = pad[2 * i];
      pads[spatial + i] = pad[2 * i + 1];
    }
    setIntsAttribute(node, "pads", pads);
  } else if (padType == "same") {
    setStringAttribute(node, "auto_pad", "SAME_UPPER");
  } else if (padType == "same_lower") {
    setStringAttribute(node, "auto_pad", "SAME_LOWER");
  } else if (padType != "valid") {
    b.fail(op, "unknown pad_type " + padType);
  }
}

// gather takes 16-bit and 8-bit indices, which ONNX does not; they are widened.
void lowerGather(Builder& b, const Op& op) {
  std::string indices = b.input(op, "indices");
  const MilDataType indexType = b.inputType(op, "indices").dataType;
  if (indexType != MilDataType::int32 && indexType != MilDataType::int64) {
    onnx::NodeProto& cast = b.node("Cast", {indices}, {b.fresh()});
    setIntAttribute(cast, "to", onnx::TensorProto::INT64);
    indices = cast.output(0);
  }
  if (b.constantIntegers(op, "batch_dims", {0}).at(0) != 0)
    b.fail(op, "batch_dims is not supported");
  onnx::NodeProto& node = b.node("Gather", {b.input(op, "x"), indices}, {b.output(op)});
  setIntAttribute(node, "axis", b.constantIntegers(op, "axis", {0}).at(0));
}

// slice_by_index: a set begin_mask bit means "from the start" (the end for a negative stride),
// an end_mask bit "to the end", a squeeze_mask bit drops the dimension after slicing.
void lowerSliceByIndex(Builder& b, const Op& op) {
  const std::size_t rank = b.inputType(op, "x").shape.size();
  std::vector<std::int64_t> begin = b.constantIntegers(op, "begin", {});
  std::vector<std::int64_t> end = b.constantIntegers(op, "end", {});
  const auto stride = b.constantIntegers(op, "stride", std::vector<std::int64_t>(rank, 1));
  const auto flags = [&](const char* name) {
    const auto values = b.constantIntegers(op, name, std::vector<std::int64_t>(rank, 0));
    if (values.size() != rank) b.fail(op, std::string(name) + " does not fit the rank");
    return values;
  };
  const auto beginMask = flags("begin_mask");
  const auto endMask = flags("end_mask");
  const auto squeezeMask = flags("squeeze_mask");
  if (begin.size() != rank || end.size() != rank || stride.size() != rank) {
    b.fail(op, "begin, end and stride must be known and fit the rank");
  }
  constexpr std::int64_t kFar = std::numeric_limits<std::int64_t>::max();
  std::vector<std::int64_t> axes;
  std::vector<std::int64_t> squeezed;
  for (std::size_t i = 0; i < rank; ++i) {
    if (stride[i] == 0) b.fail(op, "a stride of zero");
    if (beginMask[i] != 0) begin[i] = stride[i] > 0 ? 0 : kFar;
    if (endMask[i] != 0) end[i] = stride[i] > 0 ? kFar : -kFar;
    if (squeezeMask[i] != 0) {
      end[i] = begin[i] == -1 ? kFar : begin[i] + 1;
      squeezed.push_back(static_cast<std::int64_t>(i));
    }
    axes.push_back(static_cast<std::int64_t>(i));
  }
  const std::string sliced =
      b.step("Slice", {b.input(op, "x"), b.int64Constant(begin), b.int64Constant(end),
                       b.int64Constant(axes), b.int64Constant(stride)});
  if (squeezed.empty()) {
    b.node("Identity", {sliced}, {b.output(op)});
  } else {
    b.node("Squeeze", {sliced, b.int64Constant(squeezed)}, {b.output(op)});
  }
}

// pad lists [begin, end] pairs for the trailing dimensions only; ONNX wants every dimension,
// all begins first.
void lowerPad(Builder& b, const Op& op) {
  const std::size_t rank = b.inputType(op, "x").shape.size();
  const auto pad = b.constantIntegers(op, "pad", {});
  if (pad.size() % 2 != 0 || pad.size() / 2 > rank) b.fail(op, "pad does not fit the rank");
  std::vector<std::int64_t> pads(2 * rank, 0);
  const std::size_t first = rank - pad.size() / 2;
  for (std::size_t i = 0; i < pad.size() / 2; ++i) {
    pads[first + i] = pad[2 * i];
    pads[rank + first + i] = pad[2 * i + 1];
  }
  const std::string mode = b.constantString(op, "mode").value_or("constant");
  if (mode != "constant" && mode != "reflect" && mode != "replicate") {
    b.fail(op, "unknown mode " + mode);
  }
  std::vector<std::string> inputs{b.input(op, "x"), b.int64Constant(pads)};
  if (mode == "constant") {
    inputs.push_back(floatScalar(b, static_cast<float>(b.constantNumber(op, "constant_val", 0))));
  }
  onnx::NodeProto& node = b.node("Pad", inputs, {b.output(op)});
  setStringAttribute(node, "mode", mode == "replicate" ? "edge" : mode);
}

void lowerSplit(Builder& b, const Op& op) {
  std::vector<std::string> inputs{b.input(op, "x")};
  if (b.has(op, "split_sizes"))
    inputs.push_back(b.int64Constant(b.constantIntegers(op, "split_sizes", {})));
  std::vector<std::string> outputs;
  for (std::size_t i = 0; i < op.outputs.size(); ++i) outputs.push_back(b.output(op, i));
  onnx::NodeProto& node = b.node("Split", inputs, outputs);
  setIntAttribute(node, "axis", b.constantIntegers(op, "axis", {}).at(0));
}

// batch_norm normalises along the channel axis (1) with per-channel statistics.
void lowerBatchNorm(Builder& b, const Op& op) {
  const std::size_t rank = b.inputType(op, "x").shape.size();
  if (rank < 2) b.fail(op, "needs a channel axis");
  std::vector<std::int64_t> broadcast(rank, 1);
  broadcast[1] = -1;
  const std::string shape = b.int64Constant(broadcast);
  const auto perChannel = [&](const char* name) {
    return b.step("Reshape", {b.input(op, name), shape});
  };
  const auto epsilon = static_cast<float>(b.constantNumber(op, "epsilon", 1e-5));
  const std::string deviation =
      b.step("Sqrt", {b.step("Add", {perChannel("variance"), floatScalar(b, epsilon)})});
  std::string result =
      b.step("Div", {b.step("Sub", {b.input(op, "x"), perChannel("mean")}), deviation});
  if (b.has(op, "gamma")) result = b.step("Mul", {result, perChannel("gamma")});
  if (b.has(op, "beta")) result = b.step("Add", {result, perChannel("beta")});
  b.node("Identity", {result}, {b.output(op)});
}

void lowerSelect(Builder& b, const Op& op) {
  b.node("Where", {b.input(op, "cond"), b.input(op, "a"), b.input(op, "b")}, {b.output(op)});
}

void lowerTile(Builder& b, const Op& op) {
  b.node("Tile", {b.input(op, "x"), b.int64Constant(b.constantIntegers(op, "reps", {}))},
         {b.output(op)});
}

// The program's gates come as [input, forget, output, cell]; ONNX wants [input, output,
// forget, cell]. The blocks are reordered in the graph, which the runtime folds at load.
std::string lstmGateOrder(Builder& b, const std::string& weights) {
  onnx::NodeProto& split = b.node("Split", {weights}, {b.fresh(), b.fresh(), b.fresh(), b.fresh()});
  setIntAttribute(split, "axis", 0);
  onnx::NodeProto& joined = b.node(
      "Concat", {split.output(0), split.output(2), split.output(1), split.output(3)}, {b.fresh()});
  setIntAttribute(joined, "axis", 0);
  return joined.output(0);
}

std::string lstmActivation(const Builder& b, const Op& op, const char* name, const char* fallback) {
  const std::string activation = b.constantString(op, name).value_or(fallback);
  if (activation == "sigmoid") return "Sigmoid";
  if (activation == "tanh") return "Tanh";
  if (activation == "relu") return "Relu";
  b.fail(op, "unsupported activation " + activation);
}

// One direction's weights in ONNX's gate order, with a leading direction axis of one, and its
// summed bias split into ONNX's two biases (the hidden one zero).
struct LstmDirectionWeights {
  std::string input;
  std::string hidden;
  std::string bias;  // empty without a bias
};

LstmDirectionWeights lstmDirectionWeights(Builder& b, const Op& op, const char* suffix,
                                          std::int64_t size) {
  const std::string zero = b.int64Constant({0});
  const auto leading = [&](const std::string& tensor) {
    return b.step("Unsqueeze", {tensor, zero});
  };
  const std::string name = suffix;
  LstmDirectionWeights weights{leading(lstmGateOrder(b, b.input(op, "weight_ih" + name))),
                               leading(lstmGateOrder(b, b.input(op, "weight_hh" + name))),
                               {}};
  if (b.has(op, "bias" + name)) {
    const std::string zeros =
        b.floatConstant(std::vector<float>(static_cast<std::size_t>(4 * size), 0.0F), {4 * size});
    onnx::NodeProto& both =
        b.node("Concat", {lstmGateOrder(b, b.input(op, "bias" + name)), zeros}, {b.fresh()});
    setIntAttribute(both, "axis", 0);
    weights.bias = leading(both.output(0));
  }
  return weights;
}

std::string concatenatedOnAxis(Builder& b, const std::vector<std::string>& parts,
                               std::int64_t axis) {
  onnx::NodeProto& joined = b.node("Concat", parts, {b.fresh()});
  setIntAttribute(joined, "axis", axis);
  return joined.output(0);
}

std::string transposed(Builder& b, const std::string& x, const std::vector<std::int64_t>& order) {
  onnx::NodeProto& node = b.node("Transpose", {x}, {b.fresh()});
  setIntsAttribute(node, "perm", order);
  return node.output(0);
}

// lstm with one summed bias for the input and hidden weights: ONNX takes the two biases
// apart, so the hidden one is zero. A bidirectional lstm keeps both directions side by side on
// its last axis ([forward, backward]); ONNX puts them on an axis of their own.
void lowerLstm(Builder& b, const Op& op) {
  const std::string direction = b.constantString(op, "direction").value_or("forward");
  if (direction != "forward" && direction != "reverse" && direction != "bidirectional")
    b.fail(op, "direction " + direction + " is not supported");
  const bool both = direction == "bidirectional";
  if (b.has(op, "peephole") || b.has(op, "peephole_back"))
    b.fail(op, "peepholes are not supported");
  const MilType& hidden = b.inputType(op, "weight_hh");
  if (hidden.shape.size() != 2 || hidden.shape[1] <= 0) b.fail(op, "needs a fixed hidden weight");
  const std::int64_t size = hidden.shape[1];
  const std::string zero = b.int64Constant({0});

  LstmDirectionWeights weights = lstmDirectionWeights(b, op, "", size);
  if (both) {
    const LstmDirectionWeights back = lstmDirectionWeights(b, op, "_back", size);
    if (weights.bias.empty() != back.bias.empty()) b.fail(op, "needs a bias for both directions");
    weights.input = concatenatedOnAxis(b, {weights.input, back.input}, 0);
    weights.hidden = concatenatedOnAxis(b, {weights.hidden, back.hidden}, 0);
    if (!weights.bias.empty()) weights.bias = concatenatedOnAxis(b, {weights.bias, back.bias}, 0);
  }
  // The initial states are [batch, hidden] per direction, [batch, 2 * hidden] for both.
  const auto initial = [&](const char* name) {
    if (!both) return b.step("Unsqueeze", {b.input(op, name), zero});
    const std::string split = b.step("Reshape", {b.input(op, name), b.int64Constant({0, 2, -1})});
    return transposed(b, split, {1, 0, 2});
  };
  const std::vector<std::string> inputs{b.input(op, "x"),    weights.input, weights.hidden,
                                        weights.bias,        std::string(), initial("initial_h"),
                                        initial("initial_c")};
  const std::string sequence = b.fresh();
  const std::string lastHidden = b.fresh();
  const std::string lastCell = b.fresh();
  onnx::NodeProto& node = b.node("LSTM", inputs, {sequence, lastHidden, lastCell});
  setIntAttribute(node, "hidden_size", size);
  setStringAttribute(node, "direction", direction);
  onnx::AttributeProto& activations = *node.add_attribute();
  activations.set_name("activations");
  activations.set_type(onnx::AttributeProto::STRINGS);
  for (int pass = 0; pass < (both ? 2 : 1); ++pass) {
    activations.add_strings(lstmActivation(b, op, "recurrent_activation", "sigmoid"));
    activations.add_strings(lstmActivation(b, op, "cell_activation", "tanh"));
    activations.add_strings(lstmActivation(b, op, "activation", "tanh"));
  }
  if (b.has(op, "clip")) {
    onnx::AttributeProto& clip = *node.add_attribute();
    clip.set_name("clip");
    clip.set_type(onnx::AttributeProto::FLOAT);
    clip.set_f(static_cast<float>(b.constantNumber(op, "clip", 0)));
  }
  // [directions, batch, hidden] as [batch, directions * hidden].
  const auto sideBySide = [&](const std::string& state) {
    return b.step("Reshape", {transposed(b, state, {1, 0, 2}), b.int64Constant({0, -1})});
  };
  if (b.constantFlag(op, "output_sequence", false)) {
    if (both) {
      // [steps, directions, batch, hidden] as [steps, batch, directions * hidden].
      b.node("Reshape", {transposed(b, sequence, {0, 2, 1, 3}), b.int64Constant({0, 0, -1})},
             {b.output(op, 0)});
    } else {
      b.node("Squeeze", {sequence, b.int64Constant({1})}, {b.output(op, 0)});
    }
  } else if (both) {
    b.node("Unsqueeze", {sideBySide(lastHidden), zero}, {b.output(op, 0)});
  } else {
    b.node("Identity", {lastHidden}, {b.output(op, 0)});
  }
  const auto finalState = [&](const std::string& state, std::size_t index) {
    if (both) {
      b.node("Identity", {sideBySide(state)}, {b.output(op, index)});
    } else {
      b.node("Squeeze", {state, zero}, {b.output(op, index)});
    }
  };
  if (op.outputs.size() > 1) finalState(lastHidden, 1);
  if (op.outputs.size() > 2) finalState(lastCell, 2);
}

// The constant an input or attribute of a constexpr operation is bound to: a literal, or a
// variable a const defined.
const MilLiteral* constexprLiteral(const Builder& b, const Op& op, const char* name) {
  if (const auto found = op.attributes.find(name); found != op.attributes.end())
    return &found->second;
  const auto input = op.inputs.find(name);
  if (input == op.inputs.end() || input->second.bindings.size() != 1) return nullptr;
  const MilBinding& bound = input->second.bindings.front();
  return bound.literal ? &*bound.literal : b.literalOf(bound.variable);
}

// Decoded weights become one float initializer of the operation's output, rounded to the
// output's declared type as the program computes them (the graph computes in fp32).
void defineDecodedWeights(Builder& b, const Op& op, FloatWeights weights,
                          const std::vector<std::int64_t>& shape) {
  if (!op.outputs.empty() && op.outputs.front().type.dataType == MilDataType::float16) {
    for (float& value : weights) value = float16BitsToFloat(floatToFloat16Bits(value));
  }
  const FloatWeights& kept = b.keep(std::move(weights));
  b.node("Identity",
         {b.externalConstant(onnx::TensorProto::FLOAT, shape, kept.data(),
                             kept.size() * sizeof(float))},
         {b.output(op)});
}

std::size_t elementCountOf(const std::vector<std::int64_t>& shape) {
  std::size_t count = 1;
  for (const std::int64_t size : shape) count *= static_cast<std::size_t>(size);
  return count;
}

// constexpr_affine_dequantize: (quantized - zero_point) * scale, with per-channel zero points
// and scales along `axis` (inline or in the weight file, as the compiler puts larger ones),
// computed once at load.
void lowerAffineDequantize(Builder& b, const Op& op) {
  const MilLiteral* data = constexprLiteral(b, op, "quantized_data");
  const MilLiteral* scaleLiteral = constexprLiteral(b, op, "scale");
  const MilLiteral* zeroPointLiteral = constexprLiteral(b, op, "zero_point");
  if (data == nullptr || !data->type.rankKnown) b.fail(op, "needs constant quantized_data");
  if (scaleLiteral == nullptr || zeroPointLiteral == nullptr) {
    b.fail(op, "needs constant scale and zero_point");
  }
  const MilType& type = data->type;
  const std::vector<double> quantized = milLiteralValues(b, *data);
  const std::vector<double> scale = milLiteralValues(b, *scaleLiteral);
  const std::vector<double> zeroPoint = milLiteralValues(b, *zeroPointLiteral);
  if (scale.empty() || zeroPoint.empty()) b.fail(op, "needs constant scale and zero_point");
  const std::size_t count = quantized.size();
  const std::int64_t rank = rankOf(type);
  const std::int64_t axis = normalAxis(b, op, b.constantIntegers(op, "axis", {0}).at(0), rank);
  std::size_t inner = 1;
  for (std::int64_t i = axis + 1; i < rank; ++i)
    inner *= static_cast<std::size_t>(type.shape[static_cast<std::size_t>(i)]);
  const std::size_t channels =
      rank == 0 ? 1 : static_cast<std::size_t>(type.shape[static_cast<std::size_t>(axis)]);
  const auto perChannel = [&](const std::vector<double>& values, std::size_t i) {
    if (values.size() == 1) return values.front();
    if (values.size() != channels) b.fail(op, "scale or zero_point does not fit the axis");
    return values[(i / inner) % channels];
  };
  FloatWeights weights(count);
  for (std::size_t i = 0; i < count; ++i) {
    weights[i] =
        static_cast<float>((quantized[i] - perChannel(zeroPoint, i)) * perChannel(scale, i));
  }
  defineDecodedWeights(b, op, std::move(weights), type.shape);
}

// constexpr_lut_to_dense (palettized weights): each index picks an entry of its block's table;
// an entry is a vector of VECTOR_SIZE values laid along vector_axis. The table's leading
// dimensions divide the indices' dimensions into blocks. Decoded once at load.
void lowerLutToDense(Builder& b, const Op& op) {
  if (b.has(op, "shape") || op.attributes.contains("shape")) {
    b.fail(op, "the older single-table form with packed indices is not supported");
  }
  const MilLiteral* indices = constexprLiteral(b, op, "indices");
  const MilLiteral* lut = constexprLiteral(b, op, "lut");
  if (indices == nullptr || lut == nullptr) b.fail(op, "needs constant indices and lut");
  const std::vector<std::int64_t>& shape = indices->type.shape;
  const std::vector<std::int64_t>& tables = lut->type.shape;
  const std::size_t rank = shape.size();
  if (rank == 0 || tables.size() != rank + 2) b.fail(op, "lut must have two more dimensions");
  for (std::size_t d = 0; d < rank; ++d) {
    if (tables[d] <= 0 || shape[d] % tables[d] != 0) b.fail(op, "lut does not divide indices");
  }
  const std::int64_t palettes = tables[rank];
  const std::int64_t vectorSize = tables[rank + 1];
  if (palettes <= 0 || vectorSize <= 0) b.fail(op, "an empty lut");
  std::int64_t vectorAxis = 0;
  if (vectorSize > 1) {
    if (!b.has(op, "vector_axis") && !op.attributes.contains("vector_axis"))
      b.fail(op, "vectors need a vector_axis");
    const MilLiteral* axis = constexprLiteral(b, op, "vector_axis");
    if (axis == nullptr || axis->numbers.size() != 1) b.fail(op, "needs a constant vector_axis");
    vectorAxis = normalAxis(b, op, static_cast<std::int64_t>(axis->numbers.front()),
                            static_cast<std::int64_t>(rank));
  }
  const std::vector<double> picks = milLiteralValues(b, *indices);
  const std::vector<double> entries = milLiteralValues(b, *lut);
  std::vector<std::int64_t> outputShape = shape;
  outputShape[static_cast<std::size_t>(vectorAxis)] *= vectorSize;
  FloatWeights weights(elementCountOf(outputShape));
  std::vector<std::int64_t> at(rank, 0);  // the output position
  for (float& value : weights) {
    std::size_t pick = 0;
    std::size_t table = 0;
    std::int64_t lane = 0;
    for (std::size_t d = 0; d < rank; ++d) {
      std::int64_t i = at[d];
      if (vectorSize > 1 && static_cast<std::int64_t>(d) == vectorAxis) {
        lane = i % vectorSize;
        i /= vectorSize;
      }
      pick = pick * static_cast<std::size_t>(shape[d]) + static_cast<std::size_t>(i);
      table = table * static_cast<std::size_t>(tables[d]) +
              static_cast<std::size_t>(i / (shape[d] / tables[d]));
    }
    const double index = picks[pick];
    if (index < 0 || index >= static_cast<double>(palettes)) b.fail(op, "an index past its table");
    value = static_cast<float>(
        entries[(table * static_cast<std::size_t>(palettes) + static_cast<std::size_t>(index)) *
                    static_cast<std::size_t>(vectorSize) +
                static_cast<std::size_t>(lane)]);
    for (std::size_t d = rank; d > 0; --d) {
      if (++at[d - 1] < outputShape[d - 1]) break;
      at[d - 1] = 0;
    }
  }
  defineDecodedWeights(b, op, std::move(weights), outputShape);
}

// constexpr_sparse_to_dense: the mask has the output's shape; its set bits take the nonzero
// values in order, every other element is zero. Decoded once at load.
void lowerSparseToDense(Builder& b, const Op& op) {
  if (b.has(op, "shape") || op.attributes.contains("shape")) {
    b.fail(op, "the older form with a packed byte mask is not supported");
  }
  const MilLiteral* values = constexprLiteral(b, op, "nonzero_data");
  const MilLiteral* mask = constexprLiteral(b, op, "mask");
  if (values == nullptr || mask == nullptr) b.fail(op, "needs constant nonzero_data and mask");
  const std::vector<double> nonzero = milLiteralValues(b, *values);
  const std::vector<double> bits = milLiteralValues(b, *mask);
  FloatWeights weights(bits.size(), 0.0F);
  std::size_t next = 0;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == 0) continue;
    if (next == nonzero.size()) b.fail(op, "the mask sets more elements than there are values");
    weights[i] = static_cast<float>(nonzero[next++]);
  }
  if (next != nonzero.size()) b.fail(op, "values the mask leaves unused");
  defineDecodedWeights(b, op, std::move(weights), mask->type.shape);
}

// constexpr_blockwise_shift_scale: scale * (data - offset), where scale and offset have data's
// rank and each of their elements covers a block of data; decoded once at load.
void lowerBlockwiseShiftScale(Builder& b, const Op& op) {
  const MilLiteral* data = constexprLiteral(b, op, "data");
  const MilLiteral* scale = constexprLiteral(b, op, "scale");
  const MilLiteral* offset = constexprLiteral(b, op, "offset");
  if (data == nullptr || scale == nullptr) b.fail(op, "needs constant data and scale");
  const std::vector<std::int64_t>& shape = data->type.shape;
  const std::vector<double> values = milLiteralValues(b, *data);
  const std::vector<double> scales = milLiteralValues(b, *scale);
  const std::vector<double> offsets =
      offset != nullptr ? milLiteralValues(b, *offset) : std::vector<double>();
  const std::vector<std::int64_t>& blocks = scale->type.shape;
  if (blocks.size() != shape.size() || (offset != nullptr && offset->type.shape != blocks)) {
    b.fail(op, "scale and offset must have the data's rank");
  }
  for (std::size_t d = 0; d < shape.size(); ++d) {
    if (blocks[d] <= 0 || shape[d] % blocks[d] != 0)
      b.fail(op, "scale does not divide the data into blocks");
  }
  FloatWeights weights(values.size());
  std::vector<std::int64_t> index(shape.size(), 0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::size_t block = 0;
    for (std::size_t d = 0; d < shape.size(); ++d) {
      block = block * static_cast<std::size_t>(blocks[d]) +
              static_cast<std::size_t>(index[d] / (shape[d] / blocks[d]));
    }
    const double shift = offsets.empty() ? 0.0 : offsets[block];
    weights[i] = static_cast<float>((values[i] - shift) * scales[block]);
    for (std::size_t d = shape.size(); d > 0; --d) {
      if (++index[d - 1] < shape[d - 1]) break;
      index[d - 1] = 0;
    }
  }
  defineDecodedWeights(b, op, std::move(weights), shape);
}

void lowerShape(Builder& b, const Op& op) {
  onnx::NodeProto& cast = b.node("Cast", {b.step("Shape", {b.input(op, "x")})}, {b.output(op)});
  setIntAttribute(cast, "to", onnx::TensorProto::INT32);
}

void lowerRange(Builder& b, const Op& op) {
  b.node("Range", {b.input(op, "start"), b.input(op, "end"), b.input(op, "step")}, {b.output(op)});
}

void lowerFill(Builder& b, const Op& op) {
  onnx::NodeProto& shape = b.node("Cast", {b.input(op, "shape")}, {b.fresh()});
  setIntAttribute(shape, "to", onnx::TensorProto::INT64);
  const std::string value = b.has(op, "value") ? b.input(op, "value") : floatScalar(b, 0.0F);
  b.node("Expand", {value, shape.output(0)}, {b.output(op)});
}

void lowerGatherAlongAxis(Builder& b, const Op& op) {
  onnx::NodeProto& indices = b.node("Cast", {b.input(op, "indices")}, {b.fresh()});
  setIntAttribute(indices, "to", onnx::TensorProto::INT64);
  onnx::NodeProto& node =
      b.node("GatherElements", {b.input(op, "x"), indices.output(0)}, {b.output(op)});
  setIntAttribute(node, "axis", b.constantIntegers(op, "axis", {0}).at(0));
}

void lowerTopk(Builder& b, const Op& op) {
  const std::string indices = b.fresh();
  onnx::NodeProto& node =
      b.node("TopK", {b.input(op, "x"), b.int64Constant(b.constantIntegers(op, "k", {1}))},
             {b.output(op, 0), indices});
  setIntAttribute(node, "axis", b.constantIntegers(op, "axis", {-1}).at(0));
  setIntAttribute(node, "largest", b.constantFlag(op, "ascending", false) ? 0 : 1);
  onnx::NodeProto& cast = b.node("Cast", {indices}, {b.output(op, 1)});
  setIntAttribute(cast, "to", onnxComputeType(op.outputs.at(1).type.dataType));
}

void lowerCumsum(Builder& b, const Op& op) {
  onnx::NodeProto& node = b.node(
      "CumSum", {b.input(op, "x"), b.int64Constant(b.constantIntegers(op, "axis", {0}), true)},
      {b.output(op)});
  setIntAttribute(node, "exclusive", b.constantFlag(op, "exclusive", false) ? 1 : 0);
  setIntAttribute(node, "reverse", b.constantFlag(op, "reverse", false) ? 1 : 0);
}

void lowerEinsum(Builder& b, const Op& op) {
  const auto equation = b.constantString(op, "equation");
  if (!equation) b.fail(op, "needs a known equation");
  onnx::NodeProto& node = b.node("Einsum", b.inputList(op, "values"), {b.output(op)});
  setStringAttribute(node, "equation", *equation);
}

void lowerLeakyRelu(Builder& b, const Op& op) {
  const auto alpha = static_cast<float>(b.constantNumber(op, "alpha", 0.01));
  const std::string x = b.input(op, "x");
  b.node("Where",
         {b.step("Less", {x, floatScalar(b, 0.0F)}), b.step("Mul", {x, floatScalar(b, alpha)}), x},
         {b.output(op)});
}

// slice_update writes `update` into a window of x whose bounds may come from the inputs (a
// cache position): the update is padded out to x's shape and chosen where the window is.
// Negative bounds count from the end; masks work as for slice_by_index; strides must be 1.
void lowerSliceUpdate(Builder& b, const Op& op) {
  const std::size_t rank = b.inputType(op, "x").shape.size();
  const auto flags = [&](const char* name) {
    const auto values = b.constantIntegers(op, name, std::vector<std::int64_t>(rank, 0));
    if (values.size() != rank) b.fail(op, std::string(name) + " does not fit the rank");
    return values;
  };
  for (const std::int64_t stride :
       b.constantIntegers(op, "stride", std::vector<std::int64_t>(rank, 1))) {
    if (stride != 1) b.fail(op, "strides other than 1 are not supported");
  }
  const std::string x = b.input(op, "x");
  const std::string shape = b.step("Shape", {x});
  const std::string zero = b.int64Constant({0}, true);
  const auto bound = [&](const char* name) {
    onnx::NodeProto& cast = b.node("Cast", {b.input(op, name)}, {b.fresh()});
    setIntAttribute(cast, "to", onnx::TensorProto::INT64);
    const std::string value = cast.output(0);
    return b.step("Where", {b.step("Less", {value, zero}), b.step("Add", {value, shape}), value});
  };
  const auto mask = [&](const std::vector<std::int64_t>& values) {
    onnx::TensorProto& tensor = *b.graph().add_initializer();
    tensor.set_name(b.fresh());
    tensor.set_data_type(onnx::TensorProto::BOOL);
    tensor.add_dims(static_cast<std::int64_t>(values.size()));
    for (const std::int64_t value : values) tensor.add_int32_data(value != 0 ? 1 : 0);
    return tensor.name();
  };
  const auto squeezeMask = flags("squeeze_mask");
  const std::string begin =
      b.step("Where", {mask(flags("begin_mask")),
                       b.int64Constant(std::vector<std::int64_t>(rank, 0)), bound("begin")});
  std::string end = b.step("Where", {mask(flags("end_mask")), shape, bound("end")});
  end =
      b.step("Where", {mask(squeezeMask), b.step("Add", {begin, b.int64Constant({1}, true)}), end});
  std::string update = b.input(op, "update");
  std::vector<std::int64_t> squeezed;
  for (std::size_t i = 0; i < rank; ++i) {
    if (squeezeMask[i] != 0) squeezed.push_back(static_cast<std::int64_t>(i));
  }
  if (!squeezed.empty()) update = b.step("Unsqueeze", {update, b.int64Constant(squeezed)});
  onnx::NodeProto& pads = b.node("Concat", {begin, b.step("Sub", {shape, end})}, {b.fresh()});
  setIntAttribute(pads, "axis", 0);
  const std::string placed = b.step("Pad", {update, pads.output(0)});
  const std::string window = b.step(
      "Pad", {b.step("Expand", {floatScalar(b, 1.0F), b.step("Shape", {update})}), pads.output(0)});
  b.node("Where", {b.step("Greater", {window, floatScalar(b, 0.5F)}), placed, x}, {b.output(op)});
}

void lowerStack(Builder& b, const Op& op) {
  const std::string axis = b.int64Constant(b.constantIntegers(op, "axis", {0}));
  std::vector<std::string> parts;
  for (const std::string& value : b.inputList(op, "values")) {
    parts.push_back(b.step("Unsqueeze", {value, axis}));
  }
  onnx::NodeProto& node = b.node("Concat", parts, {b.output(op)});
  setIntAttribute(node, "axis", b.constantIntegers(op, "axis", {0}).at(0));
}

void lowerReverse(Builder& b, const Op& op) {
  std::vector<std::int64_t> axes = b.constantIntegers(op, "axes", {});
  if (axes.empty()) {
    axes.resize(b.inputType(op, "x").shape.size());
    std::iota(axes.begin(), axes.end(), 0);
  }
  constexpr std::int64_t kBeforeStart = std::numeric_limits<std::int64_t>::min();
  b.node("Slice",
         {b.input(op, "x"), b.int64Constant(std::vector<std::int64_t>(axes.size(), -1)),
          b.int64Constant(std::vector<std::int64_t>(axes.size(), kBeforeStart)),
          b.int64Constant(axes), b.int64Constant(std::vector<std::int64_t>(axes.size(), -1))},
         {b.output(op)});
}

void lowerElu(Builder& b, const Op& op) {
  const auto alpha = static_cast<float>(b.constantNumber(op, "alpha", 1.0));
  const std::string x = b.input(op, "x");
  const std::string negative = b.step(
      "Mul", {b.step("Sub", {b.step("Exp", {x}), floatScalar(b, 1.0F)}), floatScalar(b, alpha)});
  b.node("Where", {b.step("Greater", {x, floatScalar(b, 0.0F)}), x, negative}, {b.output(op)});
}

void lowerExp2(Builder& b, const Op& op) {
  b.node("Pow", {floatScalar(b, 2.0F), b.input(op, "x")}, {b.output(op)});
}

// Pooling shares conv's pad list order ([begin, end] per spatial dimension).
void lowerPool(Builder& b, const Op& op, std::string_view onnxType) {
  onnx::NodeProto& node = b.node(onnxType, {b.input(op, "x")}, {b.output(op)});
  const std::size_t spatial = b.inputType(op, "x").shape.size() - 2;
  const auto kernel = b.constantIntegers(op, "kernel_sizes", {});
  if (kernel.size() != spatial) b.fail(op, "kernel_sizes does not fit the spatial dimensions");
  setIntsAttribute(node, "kernel_shape", kernel);
  setIntsAttribute(node, "strides",
                   b.constantIntegers(op, "strides", std::vector<std::int64_t>(spatial, 1)));
  setIntAttribute(node, "ceil_mode", b.constantFlag(op, "ceil_mode", false) ? 1 : 0);
  if (onnxType == "AveragePool") {
    setIntAttribute(node, "count_include_pad",
                    b.constantFlag(op, "exclude_padding_from_average", false) ? 0 : 1);
  }
  const std::string padType = b.constantString(op, "pad_type").value_or("valid");
  if (padType == "custom") {
    const auto pad = b.constantIntegers(op, "pad", std::vector<std::int64_t>(2 * spatial, 0));
    if (pad.size() != 2 * spatial) b.fail(op, "pad does not fit the spatial dimensions");
    std::vector<std::int64_t> pads(2 * spatial);
    for (std::size_t i = 0; i < spatial; ++i) {
      pads[i] = pad[2 * i];
      pads[spatial + i] = pad[2 * i + 1];
    }
    setIntsAttribute(node, "pads", pads);
  } else if (padType == "same") {
    setStringAttribute(node, "auto_pad", "SAME_UPPER");
  } else if (padType == "same_lower") {
    setStringAttribute(node, "auto_pad", "SAME_LOWER");
  } else if (padType != "valid") {
    b.fail(op, "unknown pad_type " + padType);
  }
}

// conv_transpose shares conv's weight layout ([in, out / groups, kernel...]) and pad order.
void lowerConvTranspose(Builder& b, const Op& op) {
  std::vector<std::string> inputs{b.input(op, "x"), b.input(op, "weight")};
  if (b.has(op, "bias")) inputs.push_back(b.input(op, "bias"));
  onnx::NodeProto& node = b.node("ConvTranspose", inputs, {b.output(op)});
  const std::size_t spatial = b.inputType(op, "x").shape.size() - 2;
  setIntsAttribute(node, "strides",
                   b.constantIntegers(op, "strides", std::vector<std::int64_t>(spatial, 1)));
  setIntsAttribute(node, "dilations",
                   b.constantIntegers(op, "dilations", std::vector<std::int64_t>(spatial, 1)));
  setIntAttribute(node, "group", b.constantIntegers(op, "groups", {1}).at(0));
  const std::string padType = b.constantString(op, "pad_type").value_or("valid");
  if (padType == "custom") {
    const auto pad = b.constantIntegers(op, "pad", std::vector<std::int64_t>(2 * spatial, 0));
    if (pad.size() != 2 * spatial) b.fail(op, "pad does not fit the spatial dimensions");
    std::vector<std::int64_t> pads(2 * spatial);
    for (std::size_t i = 0; i < spatial; ++i) {
      pads[i] = pad[2 * i];
      pads[spatial + i] = pad[2 * i + 1];
    }
    setIntsAttribute(node, "pads", pads);
  } else if (padType == "same") {
    setStringAttribute(node, "auto_pad", "SAME_UPPER");
  } else if (padType != "valid") {
    b.fail(op, "unknown pad_type " + padType);
  }
  if (b.has(op, "output_shape")) {
    const auto shape = b.constantIntegers(op, "output_shape", {});
    if (shape.size() < spatial) b.fail(op, "output_shape does not fit the spatial dimensions");
    setIntsAttribute(
        node, "output_shape",
        std::vector<std::int64_t>(shape.end() - static_cast<std::ptrdiff_t>(spatial), shape.end()));
  }
}

// instance_norm normalises each channel of each example over its spatial axes, then scales and
// shifts per channel.
void lowerInstanceNorm(Builder& b, const Op& op) {
  const std::size_t rank = b.inputType(op, "x").shape.size();
  if (rank < 3) b.fail(op, "needs spatial axes");
  std::vector<std::int64_t> axes;
  for (std::size_t i = 2; i < rank; ++i) axes.push_back(static_cast<std::int64_t>(i));
  const auto epsilon = static_cast<float>(b.constantNumber(op, "epsilon", 1e-5));
  const std::string x = b.input(op, "x");
  const auto mean = [&](const std::string& of) {
    onnx::NodeProto& node = b.node("ReduceMean", {of}, {b.fresh()});
    setIntsAttribute(node, "axes", axes);
    setIntAttribute(node, "keepdims", 1);
    return node.output(0);
  };
  const std::string centred = b.step("Sub", {x, mean(x)});
  std::string result = b.step(
      "Div", {centred, b.step("Sqrt", {b.step("Add", {mean(b.step("Mul", {centred, centred})),
                                                      floatScalar(b, epsilon)})})});
  std::vector<std::int64_t> broadcast(rank, 1);
  broadcast[1] = -1;
  const std::string shape = b.int64Constant(broadcast);
  if (b.has(op, "gamma")) {
    result = b.step("Mul", {result, b.step("Reshape", {b.input(op, "gamma"), shape})});
  }
  if (b.has(op, "beta")) {
    result = b.step("Add", {result, b.step("Reshape", {b.input(op, "beta"), shape})});
  }
  b.node("Identity", {result}, {b.output(op)});
}

// scaled_dot_product_attention: softmax(query keyᵀ / sqrt(E) + mask) value, where a boolean
// mask lets a query see the keys it marks true and a float mask is added.
void lowerScaledDotProductAttention(Builder& b, const Op& op) {
  const MilType& query = b.inputType(op, "query");
  const std::int64_t width = query.shape.empty() ? -1 : query.shape.back();
  if (width <= 0) b.fail(op, "needs a known query width");
  const std::string keys = swapLastTwo(b, b.input(op, "key"), rankOf(b.inputType(op, "key")));
  std::string scores = b.step(
      "Mul", {b.step("MatMul", {b.input(op, "query"), keys}),
              floatScalar(b, static_cast<float>(1.0 / std::sqrt(static_cast<double>(width))))});
  if (b.has(op, "attn_mask")) {
    const std::string mask = b.input(op, "attn_mask");
    if (b.inputType(op, "attn_mask").dataType == MilDataType::boolean) {
      scores =
          b.step("Where", {mask, scores, floatScalar(b, -std::numeric_limits<float>::infinity())});
    } else {
      scores = b.step("Add", {scores, mask});
    }
  }
  onnx::NodeProto& weights = b.node("Softmax", {scores}, {b.fresh()});
  setIntAttribute(weights, "axis", -1);
  b.node("MatMul", {weights.output(0), b.input(op, "value")}, {b.output(op)});
}

// upsample_nearest_neighbor repeats each row and column by its scale, as nearest
// interpolation from the top-left corner does.
void lowerUpsampleNearestNeighbor(Builder& b, const Op& op) {
  const std::size_t rank = b.inputType(op, "x").shape.size();
  if (rank < 3) b.fail(op, "needs height and width axes");
  std::vector<float> scales(rank, 1.0F);
  scales[rank - 2] = static_cast<float>(b.constantNumber(op, "scale_factor_height", 1));
  scales[rank - 1] = static_cast<float>(b.constantNumber(op, "scale_factor_width", 1));
  onnx::NodeProto& node = b.node(
      "Resize", {b.input(op, "x"), "", b.floatConstant(scales, {static_cast<std::int64_t>(rank)})},
      {b.output(op)});
  setStringAttribute(node, "mode", "nearest");
  setStringAttribute(node, "coordinate_transformation_mode", "asymmetric");
  setStringAttribute(node, "nearest_mode", "floor");
}

// Activations with parameters, spelled out from their definitions.
void lowerAffineActivation(Builder& b, const Op& op, bool tanh) {
  const auto alpha = static_cast<float>(b.constantNumber(op, "alpha", 1));
  const auto beta = static_cast<float>(b.constantNumber(op, "beta", tanh ? 1 : 0));
  const std::string x = b.input(op, "x");
  if (tanh) {  // scaled_tanh: alpha * tanh(beta * x)
    b.node("Mul",
           {b.step("Tanh", {b.step("Mul", {x, floatScalar(b, beta)})}), floatScalar(b, alpha)},
           {b.output(op)});
  } else {  // linear_activation: alpha * x + beta
    b.node("Add", {b.step("Mul", {x, floatScalar(b, alpha)}), floatScalar(b, beta)},
           {b.output(op)});
  }
}

void lowerClampedRelu(Builder& b, const Op& op) {
  const auto alpha = static_cast<float>(b.constantNumber(op, "alpha", 0));
  const auto beta = static_cast<float>(b.constantNumber(op, "beta", 6));
  const std::string x = b.input(op, "x");
  const std::string leaky = b.step("Where", {b.step("Less", {x, floatScalar(b, 0.0F)}),
                                             b.step("Mul", {x, floatScalar(b, alpha)}), x});
  b.node("Min", {leaky, floatScalar(b, beta)}, {b.output(op)});
}

void lowerSigmoidHard(Builder& b, const Op& op) {
  onnx::NodeProto& node = b.node("HardSigmoid", {b.input(op, "x")}, {b.output(op)});
  onnx::AttributeProto& alpha = *node.add_attribute();
  alpha.set_name("alpha");
  alpha.set_type(onnx::AttributeProto::FLOAT);
  alpha.set_f(static_cast<float>(b.constantNumber(op, "alpha", 0.2)));
  onnx::AttributeProto& beta = *node.add_attribute();
  beta.set_name("beta");
  beta.set_type(onnx::AttributeProto::FLOAT);
  beta.set_f(static_cast<float>(b.constantNumber(op, "beta", 0.5)));
}

void lowerThresholdedRelu(Builder& b, const Op& op) {
  const std::string x = b.input(op, "x");
  const auto alpha = static_cast<float>(b.constantNumber(op, "alpha", 1));
  b.node("Where", {b.step("Greater", {x, floatScalar(b, alpha)}), x, floatScalar(b, 0.0F)},
         {b.output(op)});
}

void lowerRelu6(Builder& b, const Op& op) {
  b.node("Clip", {b.input(op, "x"), floatScalar(b, 0.0F), floatScalar(b, 6.0F)}, {b.output(op)});
}

// prelu's alpha holds one slope per channel (axis 1).
void lowerPrelu(Builder& b, const Op& op) {
  const std::size_t rank = b.inputType(op, "x").shape.size();
  if (rank < 2) b.fail(op, "needs a channel axis");
  std::vector<std::int64_t> broadcast(rank, 1);
  broadcast[1] = -1;
  const std::string x = b.input(op, "x");
  const std::string alpha = b.step("Reshape", {b.input(op, "alpha"), b.int64Constant(broadcast)});
  b.node("Where", {b.step("Less", {x, floatScalar(b, 0.0F)}), b.step("Mul", {x, alpha}), x},
         {b.output(op)});
}

void lowerThreshold(Builder& b, const Op& op) {
  b.node("Max", {b.input(op, "x"), b.input(op, "alpha")}, {b.output(op)});
}

// slice_by_size: `size` elements from `begin` per dimension, -1 for the rest of it; begin may
// come from the inputs.
void lowerSliceBySize(Builder& b, const Op& op) {
  const auto size = b.constantIntegers(op, "size", {});
  const std::size_t rank = b.inputType(op, "x").shape.size();
  if (size.size() != rank) b.fail(op, "size must be known and fit the rank");
  onnx::NodeProto& begin = b.node("Cast", {b.input(op, "begin")}, {b.fresh()});
  setIntAttribute(begin, "to", onnx::TensorProto::INT64);
  onnx::TensorProto& whole = *b.graph().add_initializer();
  whole.set_name(b.fresh());
  whole.set_data_type(onnx::TensorProto::BOOL);
  whole.add_dims(static_cast<std::int64_t>(rank));
  std::vector<std::int64_t> lengths;
  for (const std::int64_t length : size) {
    whole.add_int32_data(length < 0 ? 1 : 0);
    lengths.push_back(length < 0 ? 0 : length);
  }
  constexpr std::int64_t kFar = std::numeric_limits<std::int64_t>::max();
  const std::string end =
      b.step("Where", {whole.name(), b.int64Constant(std::vector<std::int64_t>(rank, kFar)),
                       b.step("Add", {begin.output(0), b.int64Constant(lengths)})});
  std::vector<std::int64_t> axes(rank);
  std::iota(axes.begin(), axes.end(), 0);
  b.node("Slice", {b.input(op, "x"), begin.output(0), end, b.int64Constant(axes)}, {b.output(op)});
}

// band_part keeps the band of the last two axes within `lower` below and `upper` above the
// diagonal; a negative bound keeps that whole side.
void lowerBandPart(Builder& b, const Op& op) {
  const std::int64_t lower = b.constantIntegers(op, "lower", {-1}).at(0);
  const std::int64_t upper = b.constantIntegers(op, "upper", {-1}).at(0);
  std::string result = b.input(op, "x");
  if (lower >= 0) {
    onnx::NodeProto& node = b.node("Trilu", {result, b.int64Constant({-lower}, true)}, {b.fresh()});
    setIntAttribute(node, "upper", 1);
    result = node.output(0);
  }
  if (upper >= 0) {
    onnx::NodeProto& node = b.node("Trilu", {result, b.int64Constant({upper}, true)}, {b.fresh()});
    setIntAttribute(node, "upper", 0);
    result = node.output(0);
  }
  b.node("Identity", {result}, {b.output(op)});
}

std::string int64Input(Builder& b, const Op& op, const char* name) {
  onnx::NodeProto& cast = b.node("Cast", {b.input(op, name)}, {b.fresh()});
  setIntAttribute(cast, "to", onnx::TensorProto::INT64);
  return cast.output(0);
}

void lowerGatherNd(Builder& b, const Op& op) {
  onnx::NodeProto& node =
      b.node("GatherND", {b.input(op, "x"), int64Input(b, op, "indices")}, {b.output(op)});
  setIntAttribute(node, "batch_dims", b.constantIntegers(op, "batch_dims", {0}).at(0));
}

void lowerScatterAlongAxis(Builder& b, const Op& op) {
  const std::string mode = b.constantString(op, "mode").value_or("add");
  static const std::map<std::string, std::string, std::less<>> reductions{
      {"update", "none"}, {"add", "add"}, {"mul", "mul"}, {"max", "max"}, {"min", "min"}};
  const auto reduction = reductions.find(mode);
  if (reduction == reductions.end()) b.fail(op, "mode " + mode + " is not supported");
  onnx::NodeProto& node = b.node(
      "ScatterElements",
      {b.input(op, "data"), int64Input(b, op, "indices"), b.input(op, "updates")}, {b.output(op)});
  setIntAttribute(node, "axis", b.constantIntegers(op, "axis", {0}).at(0));
  setStringAttribute(node, "reduction", reduction->second);
}

void lowerOneHot(Builder& b, const Op& op) {
  const MilType& type = op.outputs.front().type;
  MilLiteral values;
  values.type.dataType = type.dataType;
  values.type.shape = {2};
  values.numbers = {b.constantNumber(op, "off_value", 0), b.constantNumber(op, "on_value", 1)};
  onnx::NodeProto& node =
      b.node("OneHot",
             {int64Input(b, op, "indices"), int64Input(b, op, "one_hot_vector_size"),
              b.literalConstant(values)},
             {b.output(op)});
  setIntAttribute(node, "axis", b.constantIntegers(op, "axis", {-1}).at(0));
}

// argsort orders the whole axis, largest first unless ascending; ties keep no promised order.
void lowerArgsort(Builder& b, const Op& op) {
  const std::int64_t rank = rankOf(b.inputType(op, "x"));
  const std::int64_t axis = normalAxis(b, op, b.constantIntegers(op, "axis", {-1}).at(0), rank);
  const std::string x = b.input(op, "x");
  onnx::NodeProto& count =
      b.node("Slice", {b.step("Shape", {x}), b.int64Constant({axis}), b.int64Constant({axis + 1})},
             {b.fresh()});
  const std::string indices = b.fresh();
  onnx::NodeProto& node = b.node("TopK", {x, count.output(0)}, {b.fresh(), indices});
  setIntAttribute(node, "axis", axis);
  setIntAttribute(node, "largest", b.constantFlag(op, "ascending", false) ? 0 : 1);
  onnx::NodeProto& cast = b.node("Cast", {indices}, {b.output(op)});
  setIntAttribute(cast, "to", onnxComputeType(op.outputs.front().type.dataType));
}

void lowerNonZero(Builder& b, const Op& op) {
  const std::string positions = transposed(b, b.step("NonZero", {b.input(op, "x")}), {1, 0});
  onnx::NodeProto& cast = b.node("Cast", {positions}, {b.output(op)});
  setIntAttribute(cast, "to", onnxComputeType(op.outputs.front().type.dataType));
}

void lowerFlatten2d(Builder& b, const Op& op) {
  const std::int64_t rank = rankOf(b.inputType(op, "x"));
  onnx::NodeProto& node = b.node("Flatten", {b.input(op, "x")}, {b.output(op)});
  setIntAttribute(node, "axis",
                  normalAxis(b, op, b.constantIntegers(op, "axis", {1}).at(0), rank + 1));
}

void lowerFillLike(Builder& b, const Op& op) {
  const std::string value = b.has(op, "value") ? b.input(op, "value") : floatScalar(b, 0.0F);
  b.node("Expand", {value, b.step("Shape", {b.input(op, "ref_tensor")})}, {b.output(op)});
}

// constexpr_cast: a constant stored in a narrower type, widened once at load.
void lowerConstexprCast(Builder& b, const Op& op) {
  const MilLiteral* source = constexprLiteral(b, op, "source_val");
  if (source == nullptr) b.fail(op, "needs a constant source_val");
  const std::vector<double> values = milLiteralValues(b, *source);
  defineDecodedWeights(b, op, FloatWeights(values.begin(), values.end()), source->type.shape);
}

using Lowering = void (*)(Builder&, const Op&);

const std::map<std::string, Lowering, std::less<>>& milLowerings() {
  static const std::map<std::string, Lowering, std::less<>> table{
      {"add", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Add"); }},
      {"sub", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Sub"); }},
      {"mul", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Mul"); }},
      {"real_div", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Div"); }},
      {"pow", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Pow"); }},
      {"maximum", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Max"); }},
      {"minimum", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Min"); }},
      {"equal", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Equal"); }},
      {"not_equal", lowerNegatedComparison},
      {"less", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Less"); }},
      {"less_equal", [](Builder& b, const Op& op) { lowerElementwise(b, op, "LessOrEqual"); }},
      {"greater", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Greater"); }},
      {"greater_equal",
       [](Builder& b, const Op& op) { lowerElementwise(b, op, "GreaterOrEqual"); }},
      {"logical_and", [](Builder& b, const Op& op) { lowerElementwise(b, op, "And"); }},
      {"logical_or", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Or"); }},
      {"logical_not", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Not"); }},
      {"floor_div", lowerFloorDiv},
      {"mod", lowerMod},
      {"relu", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Relu"); }},
      {"identity", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Identity"); }},
      {"sigmoid", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Sigmoid"); }},
      {"tanh", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Tanh"); }},
      {"exp", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Exp"); }},
      {"sqrt", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Sqrt"); }},
      {"abs", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Abs"); }},
      {"floor", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Floor"); }},
      {"ceil", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Ceil"); }},
      {"sin", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Sin"); }},
      {"cos", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Cos"); }},
      {"erf", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Erf"); }},
      {"sign", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Sign"); }},
      {"softplus", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Softplus"); }},
      {"log", lowerLog},
      {"rsqrt", lowerRsqrt},
      {"inverse", lowerInverse},
      {"square", lowerSquare},
      {"silu", lowerSilu},
      {"gelu", lowerGelu},
      {"clip", lowerClip},
      {"softmax", lowerSoftmax},
      {"cast", lowerCast},
      {"matmul", lowerMatmul},
      {"linear", lowerLinear},
      {"reshape", lowerReshape},
      {"transpose", lowerTranspose},
      {"concat", lowerConcat},
      {"expand_dims", lowerExpandDims},
      {"squeeze", lowerSqueeze},
      {"reduce_mean", [](Builder& b, const Op& op) { lowerReduction(b, op, "ReduceMean", false); }},
      {"reduce_sum", [](Builder& b, const Op& op) { lowerReduction(b, op, "ReduceSum", true); }},
      {"reduce_max", [](Builder& b, const Op& op) { lowerReduction(b, op, "ReduceMax", false); }},
      {"reduce_min", [](Builder& b, const Op& op) { lowerReduction(b, op, "ReduceMin", false); }},
      {"reduce_argmax", [](Builder& b, const Op& op) { lowerArgmax(b, op, "ArgMax"); }},
      {"reduce_argmin", [](Builder& b, const Op& op) { lowerArgmax(b, op, "ArgMin"); }},
      {"layer_norm", lowerLayerNorm},
      {"conv", lowerConv},
      {"gather", lowerGather},
      {"slice_by_index", lowerSliceByIndex},
      {"pad", lowerPad},
      {"constexpr_affine_dequantize", lowerAffineDequantize},
      {"split", lowerSplit},
      {"batch_norm", lowerBatchNorm},
      {"select", lowerSelect},
      {"tile", lowerTile},
      {"lstm", lowerLstm},
      {"slice_update", lowerSliceUpdate},
      {"stack", lowerStack},
      {"reverse", lowerReverse},
      {"elu", lowerElu},
      {"exp2", lowerExp2},
      {"tan", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Tan"); }},
      {"atan", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Atan"); }},
      {"sinh", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Sinh"); }},
      {"cosh", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Cosh"); }},
      {"logical_xor", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Xor"); }},
      {"max_pool", [](Builder& b, const Op& op) { lowerPool(b, op, "MaxPool"); }},
      {"avg_pool", [](Builder& b, const Op& op) { lowerPool(b, op, "AveragePool"); }},
      {"reduce_prod", [](Builder& b, const Op& op) { lowerReduction(b, op, "ReduceProd", false); }},
      {"reduce_l2_norm",
       [](Builder& b, const Op& op) { lowerReduction(b, op, "ReduceL2", false); }},
      {"constexpr_blockwise_shift_scale", lowerBlockwiseShiftScale},
      {"constexpr_lut_to_dense", lowerLutToDense},
      {"constexpr_sparse_to_dense", lowerSparseToDense},
      {"shape", lowerShape},
      {"range_1d", lowerRange},
      {"fill", lowerFill},
      {"gather_along_axis", lowerGatherAlongAxis},
      {"topk", lowerTopk},
      {"cumsum", lowerCumsum},
      {"einsum", lowerEinsum},
      {"leaky_relu", lowerLeakyRelu},
      {"conv_transpose", lowerConvTranspose},
      {"instance_norm", lowerInstanceNorm},
      {"scaled_dot_product_attention", lowerScaledDotProductAttention},
      {"upsample_nearest_neighbor", lowerUpsampleNearestNeighbor},
      {"round", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Round"); }},
      {"acos", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Acos"); }},
      {"asin", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Asin"); }},
      {"atanh", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Atanh"); }},
      {"softsign", [](Builder& b, const Op& op) { lowerElementwise(b, op, "Softsign"); }},
      {"relu6", lowerRelu6},
      {"prelu", lowerPrelu},
      {"clamped_relu", lowerClampedRelu},
      {"sigmoid_hard", lowerSigmoidHard},
      {"thresholded_relu", lowerThresholdedRelu},
      {"linear_activation", [](Builder& b, const Op& op) { lowerAffineActivation(b, op, false); }},
      {"scaled_tanh", [](Builder& b, const Op& op) { lowerAffineActivation(b, op, true); }},
      {"threshold", lowerThreshold},
      {"reduce_sum_square",
       [](Builder& b, const Op& op) { lowerReduction(b, op, "ReduceSumSquare", false); }},
      {"reduce_l1_norm",
       [](Builder& b, const Op& op) { lowerReduction(b, op, "ReduceL1", false); }},
      {"reduce_log_sum",
       [](Builder& b, const Op& op) { lowerReduction(b, op, "ReduceLogSum", false); }},
      {"slice_by_size", lowerSliceBySize},
      {"band_part", lowerBandPart},
      {"gather_nd", lowerGatherNd},
      {"scatter_along_axis", lowerScatterAlongAxis},
      {"one_hot", lowerOneHot},
      {"argsort", lowerArgsort},
      {"non_zero", lowerNonZero},
      {"flatten2d", lowerFlatten2d},
      {"fill_like", lowerFillLike},
      {"constexpr_cast", lowerConstexprCast},
      {"reduce_log_sum_exp",
       [](Builder& b, const Op& op) { lowerReduction(b, op, "ReduceLogSumExp", false); }},
  };
  return table;
}

// Operations of the ML Program opsets that have no lowering here, so a program using one is
// refused naming it. The translator handles const and the state operations itself.
constexpr std::array<std::string_view, 3> kTranslatorOperations{"const", "read_state",
                                                                "write_state"};
constexpr std::array<std::string_view, 2> kControlFlowOperations{"cond", "while_loop"};
constexpr std::array<std::string_view, 39> kRefusedOperations{
    "affine",
    "classify",
    "constexpr_lut_to_sparse",
    "constexpr_sparse_blockwise_shift_scale",
    "crop",
    "crop_resize",
    "depth_to_space",
    "dequantize",
    "gru",
    "l2_norm",
    "l2_pool",
    "list_gather",
    "list_length",
    "list_read",
    "list_scatter",
    "list_write",
    "local_response_norm",
    "make_list",
    "non_maximum_suppression",
    "pixel_shuffle",
    "pixel_unshuffle",
    "quantize",
    "random_bernoulli",
    "random_categorical",
    "random_normal",
    "random_uniform",
    "resample",
    "resize",
    "resize_bilinear",
    "resize_nearest_neighbor",
    "reshape_like",
    "reverse_sequence",
    "rnn",
    "scatter",
    "scatter_nd",
    "sliding_windows",
    "softplus_parametric",
    "space_to_depth",
    "upsample_bilinear",
};

}  // namespace

bool lowerMilOperation(MilGraphBuilder& builder, const MilOperation& operation) {
  const auto& table = milLowerings();
  const auto found = table.find(operation.type);
  if (found == table.end()) return false;
  found->second(builder, operation);
  return true;
}

bool isMilControlFlowOperation(std::string_view type) {
  return std::find(kControlFlowOperations.begin(), kControlFlowOperations.end(), type) !=
         kControlFlowOperations.end();
}

bool isSupportedMilOperation(std::string_view type) {
  return milLowerings().contains(type) ||
         std::find(kTranslatorOperations.begin(), kTranslatorOperations.end(), type) !=
             kTranslatorOperations.end();
}

const std::vector<std::string_view>& knownMilOperations() {
  static const std::vector<std::string_view> known = [] {
    std::vector<std::string_view> names;
    for (const auto& [name, lowering] : milLowerings()) names.push_back(name);
    names.insert(names.end(), kTranslatorOperations.begin(), kTranslatorOperations.end());
    names.insert(names.end(), kControlFlowOperations.begin(), kControlFlowOperations.end());
    names.insert(names.end(), kRefusedOperations.begin(), kRefusedOperations.end());
    return names;
  }();
  return known;
}

}  // namespace platform::ml::coreml
