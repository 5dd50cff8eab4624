#include "platform/ml/coreml/mil_onnx_translator.h"

#include <map>

#include "platform/ml/coreml/mil_operations.h"
#include "platform/ml/coreml/onnx_proto.h"
#include "platform/ml/coreml/program_metadata.h"
#include "platform/ml/ml_model_error.h"

namespace platform::ml::coreml {
namespace {

constexpr std::int64_t kTranslatedIrVersion = 8;
constexpr std::int64_t kTranslatedOpset = 17;

void describeTensor(onnx::ValueInfoProto& info, const std::string& name, const MilType& type) {
  info.set_name(name);
  onnx::TypeProto_Tensor& tensor = *info.mutable_type()->mutable_tensor_type();
  tensor.set_elem_type(onnxExchangeType(type.dataType));
  if (!type.rankKnown) return;
  onnx::TensorShapeProto& shape = *tensor.mutable_shape();
  for (const std::int64_t dimension : type.shape) {
    onnx::TensorShapeProto_Dimension& made = *shape.add_dim();
    if (dimension >= 0) made.set_dim_value(dimension);
  }
}

// Moves a tensor between the type it is exchanged in and the type it is computed in.
void convertTensor(MilGraphBuilder& builder, const std::string& from, const std::string& to,
                   int toType, bool differs) {
  onnx::NodeProto& node = builder.node(differs ? "Cast" : "Identity", {from}, {to});
  if (differs) {
    onnx::AttributeProto& attribute = *node.add_attribute();
    attribute.set_name("to");
    attribute.set_type(onnx::AttributeProto::INT);
    attribute.set_i(toType);
  }
}

struct TranslatedState {
  MilType type;
  std::string current;
};

[[noreturn]] void refuseOperation(const std::string& type, const std::string& origin) {
  if (isMilControlFlowOperation(type)) {
    throw MLModelError(MLModelErrorKind::customLayer,
                       "The model " + origin + " uses the control-flow operation " + type +
                           "; control flow is not supported here");
  }
  throw MLModelError(MLModelErrorKind::customLayer, "The model " + origin + " uses the operation " +
                                                        type + ", which is not supported here");
}

}  // namespace

void refuseUnsupportedMilOperation(std::string_view type, const std::string& origin) {
  if (!isSupportedMilOperation(type)) refuseOperation(std::string(type), origin);
}

TranslatedFunction translateMilFunction(const MilFunction& function, const WeightResolver& weights,
                                        const std::string& origin) {
  onnx::ModelProto model;
  model.set_ir_version(kTranslatedIrVersion);
  model.set_producer_name("sayl");
  onnx::OperatorSetIdProto& opset = *model.add_opset_import();
  opset.set_domain("");
  opset.set_version(kTranslatedOpset);
  onnx::GraphProto& graph = *model.mutable_graph();
  graph.set_name(function.name);
  MilGraphBuilder builder(graph, weights, origin);
  // The program is the authority on what it uses: every operation is checked before any
  // weight is read.
  for (const MilOperation& op : function.operations) refuseUnsupportedMilOperation(op.type, origin);

  std::map<std::string, TranslatedState> states;
  for (const MilNamedType& input : function.inputs) {
    if (input.type.kind == MilType::Kind::other) {
      throw MLModelError(MLModelErrorKind::io, "Invalid program " + origin + ": the input " +
                                                   input.name + " is not a tensor");
    }
    describeTensor(*graph.add_input(), input.name, input.type);
    const std::string tensor = "mil/" + input.name;
    convertTensor(builder, input.name, tensor, onnxComputeType(input.type.dataType),
                  onnxComputeType(input.type.dataType) != onnxExchangeType(input.type.dataType));
    if (input.type.kind == MilType::Kind::state) {
      states[input.name] = TranslatedState{input.type, tensor};
    } else {
      builder.define(input.name, input.type, tensor);
    }
  }

  for (const MilOperation& op : function.operations) {
    if (op.type == "const") {
      const auto value = op.attributes.find("val");
      if (value == op.attributes.end() || op.outputs.size() != 1) builder.fail(op, "needs one val");
      builder.defineLiteral(op.outputs.front().name, value->second);
    } else if (op.type == "read_state" || op.type == "write_state") {
      const auto input = op.inputs.find("input");
      if (input == op.inputs.end() || input->second.bindings.size() != 1 ||
          !states.contains(input->second.bindings.front().variable)) {
        builder.fail(op, "needs a state input");
      }
      TranslatedState& state = states[input->second.bindings.front().variable];
      if (op.type == "read_state") {
        builder.node("Identity", {state.current}, {builder.output(op)});
      } else {
        state.current = builder.input(op, "data");
      }
    } else if (!lowerMilOperation(builder, op)) {
      refuseOperation(op.type, origin);
    }
  }

  for (const std::string& name : function.outputs) {
    const MilType& type = builder.typeOf(name);
    describeTensor(*graph.add_output(), name, type);
    convertTensor(builder, builder.tensorOf(name), name, onnxExchangeType(type.dataType),
                  onnxComputeType(type.dataType) != onnxExchangeType(type.dataType));
  }
  for (const auto& [name, state] : states) {
    MilType type = state.type;
    type.kind = MilType::Kind::tensor;
    const std::string output = stateOutputName(name);
    describeTensor(*graph.add_output(), output, type);
    convertTensor(builder, state.current, output, onnxExchangeType(type.dataType),
                  onnxComputeType(type.dataType) != onnxExchangeType(type.dataType));
  }

  TranslatedFunction translated;
  if (!model.SerializeToString(&translated.onnxModel)) {
    throw MLModelError(MLModelErrorKind::generic, "Cannot write the graph of " + origin);
  }
  translated.expandedWeights = builder.takeKeptWeights();
  return translated;
}

}  // namespace platform::ml::coreml
