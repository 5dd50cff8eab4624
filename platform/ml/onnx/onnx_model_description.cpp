#include "platform/ml/onnx/onnx_model_description.h"

#include <algorithm>

#include "platform/ml/ml_model_error.h"

namespace platform::ml::onnx {
namespace {

const CompiledModelManifest::Feature* findFeature(
    const std::vector<CompiledModelManifest::Feature>& features, const std::string& name) {
  const auto found = std::ranges::find(features, name, &CompiledModelManifest::Feature::name);
  return found == features.end() ? nullptr : &*found;
}

MLFeatureDescription describe(OnnxPort& port, const CompiledModelManifest::Feature* feature,
                              const std::string& origin) {
  std::vector<std::int64_t> shape = port.scalar ? std::vector<std::int64_t>{1} : port.graphShape;
  MLMultiArrayShapeConstraint constraint;
  const bool flexible = std::ranges::any_of(shape, [](std::int64_t d) { return d < 0; });
  if (feature != nullptr && feature->shape) {
    bool agrees = feature->shape->size() == shape.size();
    for (std::size_t i = 0; agrees && i < shape.size(); ++i) {
      agrees = shape[i] < 0 || (*feature->shape)[i] == shape[i];
    }
    if (!agrees) {
      throw MLModelError(MLModelErrorKind::io, "Invalid model description " + origin +
                                                   ": the shape of " + port.name +
                                                   " does not fit the graph");
    }
    shape = *feature->shape;
  }
  if (feature != nullptr && !feature->enumeratedShapes.empty()) {
    constraint.type = MLMultiArrayShapeConstraintType::enumerated;
    constraint.enumeratedShapes = feature->enumeratedShapes;
  } else if (feature != nullptr && !feature->shapeRange.empty()) {
    if (feature->shapeRange.size() != shape.size()) {
      throw MLModelError(MLModelErrorKind::io, "Invalid model description " + origin +
                                                   ": the size ranges of " + port.name +
                                                   " do not fit its rank");
    }
    constraint.type = MLMultiArrayShapeConstraintType::range;
    constraint.sizeRangeForDimension = feature->shapeRange;
  } else if (flexible) {
    constraint.type = MLMultiArrayShapeConstraintType::range;
    for (const std::int64_t dimension : port.graphShape) {
      constraint.sizeRangeForDimension.push_back(dimension < 0 ? MLSizeRange{1, -1}
                                                               : MLSizeRange{dimension, dimension});
    }
  }
  port.constraint = constraint;
  MLFeatureDescription description;
  description.name = port.name;
  description.type = MLFeatureType::multiArray;
  description.isOptional = feature != nullptr && feature->isOptional.value_or(false);
  description.multiArrayConstraint = MLMultiArrayConstraint{shape, port.arrayType, constraint};
  return description;
}

OnnxPort* findPort(std::vector<OnnxPort>& ports, const std::string& name) {
  const auto found = std::ranges::find(ports, name, &OnnxPort::name);
  return found == ports.end() ? nullptr : &*found;
}

MLFeatureDescription describeState(const CompiledModelManifest::StatePair& pair,
                                   std::vector<OnnxPort>& inputs, std::vector<OnnxPort>& outputs,
                                   const std::string& origin) {
  OnnxPort* input = findPort(inputs, pair.input);
  OnnxPort* output = findPort(outputs, pair.output);
  const auto fail = [&](const std::string& reason) {
    return MLModelError(MLModelErrorKind::io, "Invalid model description " + origin + ": state " +
                                                  pair.name + " " + reason);
  };
  if (input == nullptr || output == nullptr)
    throw fail("names a graph input or output that does not exist");
  if (input->graphKind != output->graphKind ||
      (input->graphKind != ElementKind::float16 && input->graphKind != ElementKind::float32)) {
    throw fail("must be Float16 or Float32 on both sides");
  }
  if (input->scalar || std::ranges::any_of(input->graphShape, [](auto d) { return d < 0; })) {
    throw fail("needs a fixed shape");
  }
  input->stateName = pair.name;
  output->stateName = pair.name;
  MLFeatureDescription description;
  description.name = pair.name;
  description.type = MLFeatureType::state;
  description.stateConstraint = MLStateConstraint{input->graphShape, input->arrayType};
  return description;
}

}  // namespace

MLModelDescription describeOnnxModel(std::vector<OnnxPort>& inputs, std::vector<OnnxPort>& outputs,
                                     const CompiledModelManifest::Function& function,
                                     MLModelMetadata metadata, const std::string& origin) {
  MLModelDescription description;
  description.metadata = std::move(metadata);
  for (const auto& pair : function.states) {
    description.stateDescriptions.push_back(describeState(pair, inputs, outputs, origin));
  }
  for (OnnxPort& port : inputs) {
    if (port.stateName.empty()) {
      description.inputDescriptions.push_back(
          describe(port, findFeature(function.inputs, port.name), origin));
    }
  }
  for (OnnxPort& port : outputs) {
    if (port.stateName.empty()) {
      description.outputDescriptions.push_back(
          describe(port, findFeature(function.outputs, port.name), origin));
    }
  }
  return description;
}

}  // namespace platform::ml::onnx
