#include "platform/ml/coreml/mil_program.h"

#include <array>
#include <utility>

namespace platform::ml::coreml {
namespace {

constexpr std::array<std::pair<MilDataType, const char*>, 20> kMilDataTypeNames{{
    {MilDataType::float16, "fp16"},  {MilDataType::float32, "fp32"},
    {MilDataType::float64, "fp64"},  {MilDataType::bfloat16, "bf16"},
    {MilDataType::int4, "int4"},     {MilDataType::int8, "int8"},
    {MilDataType::int16, "int16"},   {MilDataType::int32, "int32"},
    {MilDataType::int64, "int64"},   {MilDataType::uint1, "uint1"},
    {MilDataType::uint2, "uint2"},   {MilDataType::uint3, "uint3"},
    {MilDataType::uint4, "uint4"},   {MilDataType::uint6, "uint6"},
    {MilDataType::uint8, "uint8"},   {MilDataType::uint16, "uint16"},
    {MilDataType::uint32, "uint32"}, {MilDataType::uint64, "uint64"},
    {MilDataType::boolean, "bool"},  {MilDataType::string, "string"},
}};

}  // namespace

const MilFunction* MilProgram::function(const std::string& name) const {
  for (const MilFunction& candidate : functions) {
    if (candidate.name == name) return &candidate;
  }
  return nullptr;
}

const char* milDataTypeName(MilDataType type) {
  for (const auto& [value, name] : kMilDataTypeNames) {
    if (value == type) return name;
  }
  return "?";
}

std::optional<MilDataType> milDataTypeNamed(std::string_view name) {
  for (const auto& [value, typeName] : kMilDataTypeNames) {
    if (name == typeName) return value;
  }
  return std::nullopt;
}

}  // namespace platform::ml::coreml
