#include "platform/ml/coreml/mil_text_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/ml/ml_model_error.h"

namespace platform::ml::coreml {
namespace {

bool isFloatTextType(MilDataType type) {
  return type == MilDataType::float16 || type == MilDataType::float32 ||
         type == MilDataType::float64 || type == MilDataType::bfloat16;
}

void appendMilTensorType(std::string& out, const MilType& type) {
  out += "tensor<";
  out += milDataTypeName(type.dataType);
  out += ", [";
  for (std::size_t i = 0; i < type.shape.size(); ++i) {
    if (i > 0) out += ", ";
    if (type.shape[i] < 0) {
      out += '?';
    } else {
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, type.shape[i]).ptr;
      out.append(digits, end);
    }
  }
  out += "]>";
}

void appendMilType(std::string& out, const MilType& type) {
  if (type.kind == MilType::Kind::state) {
    out += "state<";
    appendMilTensorType(out, type);
    out += '>';
  } else {
    appendMilTensorType(out, type);
  }
}

void appendMilNumber(std::string& out, double value, MilDataType type) {
  if (type == MilDataType::boolean) {
    out += value != 0 ? "true" : "false";
    return;
  }
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char digits[64];
  if (isFloatTextType(type)) {
    if (std::signbit(value)) out += '-';
    out += "0x";
    const auto end =
        std::to_chars(digits, digits + sizeof digits, std::fabs(value), std::chars_format::hex).ptr;
    out.append(digits, end);
    return;
  }
  const auto end =
      std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(value)).ptr;
  out.append(digits, end);
}

void appendMilString(std::string& out, const std::string& text) {
  out += "string(\"";
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) {
      throw MLModelError(MLModelErrorKind::io,
                         "The program holds a string with a control character");
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += "\")";
}

void appendMilLiteral(std::string& out, const MilLiteral& literal) {
  const MilType& type = literal.type;
  if (literal.blob) {
    appendMilTensorType(out, type);
    out += "(BLOBFILE(path = ";
    appendMilString(out, literal.blob->path);
    out += ", offset = uint64(";
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, literal.blob->offset).ptr;
    out.append(digits, end);
    out += ")))";
    return;
  }
  if (type.dataType == MilDataType::string) {
    if (literal.strings.size() != 1) {
      throw MLModelError(MLModelErrorKind::io, "The program holds a list of strings");
    }
    appendMilString(out, literal.strings.front());
    return;
  }
  if (type.shape.empty() && literal.numbers.size() == 1) {
    out += milDataTypeName(type.dataType);
    out += '(';
    appendMilNumber(out, literal.numbers.front(), type.dataType);
    out += ')';
    return;
  }
  appendMilTensorType(out, type);
  out += "([";
  for (std::size_t i = 0; i < literal.numbers.size(); ++i) {
    if (i > 0) out += ", ";
    appendMilNumber(out, literal.numbers[i], type.dataType);
  }
  out += "])";
}

void appendMilBinding(std::string& out, const MilBinding& binding) {
  if (binding.literal) {
    appendMilLiteral(out, *binding.literal);
  } else {
    out += binding.variable;
  }
}

void appendMilOperation(std::string& out, const MilOperation& op) {
  out += "            ";
  for (std::size_t i = 0; i < op.outputs.size(); ++i) {
    if (i > 0) out += ", ";
    appendMilType(out, op.outputs[i].type);
    out += ' ';
    out += op.outputs[i].name;
  }
  if (!op.outputs.empty()) out += " = ";
  out += op.type;
  out += '(';
  bool first = true;
  for (const auto& [name, argument] : op.inputs) {
    if (!first) out += ", ";
    first = false;
    out += name;
    out += " = ";
    if (argument.isList) out += '(';
    for (std::size_t i = 0; i < argument.bindings.size(); ++i) {
      if (i > 0) out += ", ";
      appendMilBinding(out, argument.bindings[i]);
    }
    if (argument.isList) out += ')';
  }
  out += ')';
  if (!op.attributes.empty()) {
    out += '[';
    first = true;
    for (const auto& [name, literal] : op.attributes) {
      if (!first) out += ", ";
      first = false;
      out += name;
      out += " = ";
      appendMilLiteral(out, literal);
    }
    out += ']';
  }
  out += ";\n";
}

}  // namespace

std::string milProgramText(const MilProgram& program) {
  std::string out = "program(" + program.version + ")\n{\n";
  for (const MilFunction& function : program.functions) {
    out += "    func " + function.name + "<" + function.opset + ">(";
    for (std::size_t i = 0; i < function.inputs.size(); ++i) {
      if (i > 0) out += ", ";
      appendMilType(out, function.inputs[i].type);
      out += ' ';
      out += function.inputs[i].name;
    }
    out += ") {\n";
    for (const MilOperation& op : function.operations) appendMilOperation(out, op);
    out += "        } -> (";
    for (std::size_t i = 0; i < function.outputs.size(); ++i) {
      if (i > 0) out += ", ";
      out += function.outputs[i];
    }
    out += ");\n";
  }
  out += "}\n";
  return out;
}

}  // namespace platform::ml::coreml
