#include "platform/ml/coreml/model_description_proto.h"

#include "platform/ml/coreml/program_metadata.h"
#include "platform/ml/coreml/protobuf_fields.h"
#include "platform/ml/ml_model_error.h"

namespace platform::ml::coreml {
namespace {

using Field = ProtobufFields::Field;
using Feature = CompiledModelManifest::Feature;

// Field numbers of the model description messages.
namespace description_field {
constexpr std::uint32_t kInput = 1;
constexpr std::uint32_t kOutput = 10;
constexpr std::uint32_t kState = 13;
constexpr std::uint32_t kFunctions = 20;
constexpr std::uint32_t kDefaultFunctionName = 21;
constexpr std::uint32_t kMetadata = 100;
}  // namespace description_field
namespace function_field {
constexpr std::uint32_t kName = 1;
constexpr std::uint32_t kInput = 2;
constexpr std::uint32_t kOutput = 3;
constexpr std::uint32_t kState = 6;
}  // namespace function_field

std::vector<std::int64_t> describedIntegers(const Field& field, const std::string& origin) {
  std::vector<std::int64_t> values;
  ProtobufFields::forEachVarint(field, origin, [&](std::uint64_t value) {
    values.push_back(static_cast<std::int64_t>(value));
  });
  return values;
}

// ArrayFeatureType: shape 1, enumeratedShapes 21 (of Shape{shape 1}), shapeRange 31 (of
// SizeRange{lowerBound 1, upperBound 2}).
void readDescribedArrayType(std::string_view bytes, Feature& feature, const std::string& origin) {
  ProtobufFields fields(bytes, origin);
  std::vector<std::int64_t> shape;
  for (Field field; fields.next(field);) {
    if (field.number == 1) {
      for (const std::int64_t size : describedIntegers(field, origin)) shape.push_back(size);
    } else if (field.number == 21 && field.type == ProtobufFields::WireType::bytes) {
      ProtobufFields shapes(field.bytes, origin);
      for (Field entry; shapes.next(entry);) {
        if (entry.number != 1 || entry.type != ProtobufFields::WireType::bytes) continue;
        std::vector<std::int64_t> sizes;
        ProtobufFields sizeFields(entry.bytes, origin);
        for (Field size; sizeFields.next(size);) {
          if (size.number == 1) {
            for (const std::int64_t value : describedIntegers(size, origin)) sizes.push_back(value);
          }
        }
        feature.enumeratedShapes.push_back(std::move(sizes));
      }
    } else if (field.number == 31 && field.type == ProtobufFields::WireType::bytes) {
      ProtobufFields ranges(field.bytes, origin);
      for (Field entry; ranges.next(entry);) {
        if (entry.number != 1 || entry.type != ProtobufFields::WireType::bytes) continue;
        MLSizeRange range{0, -1};
        ProtobufFields bounds(entry.bytes, origin);
        for (Field bound; bounds.next(bound);) {
          if (bound.number == 1) range.lowerBound = fieldSigned(bound);
          if (bound.number == 2) range.upperBound = fieldSigned(bound);
        }
        feature.shapeRange.push_back(range);
      }
    }
  }
  if (!shape.empty()) feature.shape = std::move(shape);
}

// FeatureType: multiArrayType 5, stateType 8 (holding arrayType 1), isOptional 1000.
void readDescribedFeatureType(std::string_view bytes, Feature& feature, const std::string& origin) {
  ProtobufFields fields(bytes, origin);
  bool isArray = false;
  for (Field field; fields.next(field);) {
    if (field.number == 5 && field.type == ProtobufFields::WireType::bytes) {
      readDescribedArrayType(field.bytes, feature, origin);
      isArray = true;
    } else if (field.number == 8 && field.type == ProtobufFields::WireType::bytes) {
      ProtobufFields state(field.bytes, origin);
      for (Field inner; state.next(inner);) {
        if (inner.number == 1 && inner.type == ProtobufFields::WireType::bytes) {
          readDescribedArrayType(inner.bytes, feature, origin);
          isArray = true;
        }
      }
    } else if (field.number == 1000) {
      feature.isOptional = field.integer != 0;
    }
  }
  if (!isArray) {
    throw MLModelError(MLModelErrorKind::io, "The model's feature " + feature.name +
                                                 " is not a multi-array; only multi-arrays are "
                                                 "supported here");
  }
}

// FeatureDescription: name 1, type 3.
Feature describedFeature(std::string_view bytes, const std::string& origin) {
  Feature feature;
  std::string_view type;
  ProtobufFields fields(bytes, origin);
  for (Field field; fields.next(field);) {
    if (field.type != ProtobufFields::WireType::bytes) continue;
    if (field.number == 1) feature.name = fieldText(field);
    if (field.number == 3) type = field.bytes;
  }
  if (feature.name.empty()) fields.fail("a feature without a name");
  readDescribedFeatureType(type, feature, origin);
  return feature;
}

void addDescribedState(CompiledModelManifest::Function& function, const Feature& state) {
  function.states.push_back({state.name, state.name, stateOutputName(state.name)});
}

// Metadata: shortDescription 1, versionString 2, author 3, license 4, userDefined 100 (map
// entries of key 1 and value 2).
MLModelMetadata describedMetadata(std::string_view bytes, const std::string& origin) {
  MLModelMetadata metadata;
  ProtobufFields fields(bytes, origin);
  for (Field field; fields.next(field);) {
    if (field.type != ProtobufFields::WireType::bytes) continue;
    switch (field.number) {
      case 1:
        metadata.description = fieldText(field);
        break;
      case 2:
        metadata.versionString = fieldText(field);
        break;
      case 3:
        metadata.author = fieldText(field);
        break;
      case 4:
        metadata.license = fieldText(field);
        break;
      case 100: {
        std::string key;
        std::string value;
        ProtobufFields entry(field.bytes, origin);
        for (Field part; entry.next(part);) {
          if (part.number == 1) key = fieldText(part);
          if (part.number == 2) value = fieldText(part);
        }
        metadata.creatorDefined[key] = value;
        break;
      }
      default:
        break;
    }
  }
  return metadata;
}

std::pair<std::string, CompiledModelManifest::Function> describedFunction(
    std::string_view bytes, const std::string& origin) {
  std::string name;
  CompiledModelManifest::Function function;
  function.file.clear();
  ProtobufFields fields(bytes, origin);
  for (Field field; fields.next(field);) {
    if (field.type != ProtobufFields::WireType::bytes) continue;
    if (field.number == function_field::kName) name = fieldText(field);
    if (field.number == function_field::kInput)
      function.inputs.push_back(describedFeature(field.bytes, origin));
    if (field.number == function_field::kOutput)
      function.outputs.push_back(describedFeature(field.bytes, origin));
    if (field.number == function_field::kState)
      addDescribedState(function, describedFeature(field.bytes, origin));
  }
  if (name.empty()) fields.fail("a function without a name");
  return {std::move(name), std::move(function)};
}

}  // namespace

std::optional<CompiledModelManifest> decodeModelDescription(std::string_view bytes,
                                                            const std::string& origin) {
  CompiledModelManifest description;
  CompiledModelManifest::Function main;
  main.file.clear();
  std::optional<std::string> defaultName;
  bool describesFeatures = false;
  ProtobufFields fields(bytes, origin);
  for (Field field; fields.next(field);) {
    if (field.type != ProtobufFields::WireType::bytes) continue;
    switch (field.number) {
      case description_field::kInput:
        main.inputs.push_back(describedFeature(field.bytes, origin));
        describesFeatures = true;
        break;
      case description_field::kOutput:
        main.outputs.push_back(describedFeature(field.bytes, origin));
        describesFeatures = true;
        break;
      case description_field::kState:
        addDescribedState(main, describedFeature(field.bytes, origin));
        describesFeatures = true;
        break;
      case description_field::kFunctions: {
        auto [name, function] = describedFunction(field.bytes, origin);
        if (!description.functions.emplace(name, std::move(function)).second) {
          fields.fail("the function " + name + " is described twice");
        }
        describesFeatures = true;
        break;
      }
      case description_field::kDefaultFunctionName:
        defaultName = fieldText(field);
        break;
      case description_field::kMetadata:
        description.metadata = describedMetadata(field.bytes, origin);
        break;
      default:
        break;
    }
  }
  if (!describesFeatures) return std::nullopt;
  if (description.functions.empty()) {
    description.functions.emplace(description.defaultFunctionName, std::move(main));
  } else {
    description.defaultFunctionName = defaultName.value_or(description.functions.begin()->first);
    if (!description.functions.contains(description.defaultFunctionName)) {
      fields.fail("the default function is not described");
    }
  }
  return description;
}

}  // namespace platform::ml::coreml
