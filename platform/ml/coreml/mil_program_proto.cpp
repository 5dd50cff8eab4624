#include "platform/ml/coreml/mil_program_proto.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/ml/coreml/protobuf_fields.h"
#include "platform/ml/float16.h"
#include "platform/ml/ml_model_error.h"
#include "platform/text/number_text.h"

namespace platform::ml::coreml {
namespace {

using Field = ProtobufFields::Field;
using WireType = ProtobufFields::WireType;

// Lists and tuples of lists nest; real programs stay a few levels deep.
constexpr int kMaxProgramTypeNesting = 16;

std::optional<MilDataType> programDataType(std::uint64_t code) {
  switch (code) {
    case 1:
      return MilDataType::boolean;
    case 2:
      return MilDataType::string;
    case 10:
      return MilDataType::float16;
    case 11:
      return MilDataType::float32;
    case 12:
      return MilDataType::float64;
    case 13:
      return MilDataType::bfloat16;
    case 21:
      return MilDataType::int8;
    case 22:
      return MilDataType::int16;
    case 23:
      return MilDataType::int32;
    case 24:
      return MilDataType::int64;
    case 31:
      return MilDataType::uint8;
    case 32:
      return MilDataType::uint16;
    case 33:
      return MilDataType::uint32;
    case 34:
      return MilDataType::uint64;
    default:
      return std::nullopt;
  }
}

// The whole numbers an integer element type holds; none for the other types. The 64-bit types
// stop below 2^63, where the program's text, which writes every integer as a signed 64-bit one,
// ends.
struct IntegerRange {
  double lowest;
  double highest;
};
std::optional<IntegerRange> integerRange(MilDataType type) {
  constexpr double kSigned64End = 9223372036854775808.0;  // 2^63
  switch (type) {
    case MilDataType::int8:
      return IntegerRange{-128, 127};
    case MilDataType::int16:
      return IntegerRange{-32768, 32767};
    case MilDataType::int32:
      return IntegerRange{-2147483648.0, 2147483647.0};
    case MilDataType::int64:
      return IntegerRange{-kSigned64End, std::nextafter(kSigned64End, 0.0)};
    case MilDataType::uint8:
      return IntegerRange{0, 255};
    case MilDataType::uint16:
      return IntegerRange{0, 65535};
    case MilDataType::uint32:
      return IntegerRange{0, 4294967295.0};
    case MilDataType::uint64:
      return IntegerRange{0, std::nextafter(kSigned64End, 0.0)};
    default:
      return std::nullopt;
  }
}

class ProgramDecoder {
 public:
  explicit ProgramDecoder(const std::string& origin) : origin_(origin) {}

  MilProgram program(std::string_view bytes) {
    MilProgram result;
    ProtobufFields fields(bytes, origin_);
    for (Field field; fields.next(field);) {
      if (field.number == 1 && field.type == WireType::varint) {
        result.version = platform::text::integerText(fieldSigned(field));
      } else if (field.number == 2 && field.type == WireType::bytes) {
        const auto [name, value] = mapEntry(field.bytes);
        result.functions.push_back(function(identifier(name, "function"), value));
      }
    }
    if (result.version.empty()) result.version = "1";
    return result;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw MLModelError(MLModelErrorKind::io, "Invalid program " + origin_ + ": " + what);
  }

  // Names reach the program text, so they must be what the text allows.
  std::string identifier(std::string name, const char* what) const {
    const auto start = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    bool valid = !name.empty() && start(name.front());
    for (const char c : name) valid = valid && (start(c) || (c >= '0' && c <= '9') || c == '@');
    if (!valid) fail(std::string("a ") + what + " name that is not an identifier");
    return name;
  }

  // A map<string, message> entry: key 1, value 2.
  std::pair<std::string, std::string_view> mapEntry(std::string_view bytes) const {
    std::pair<std::string, std::string_view> entry;
    ProtobufFields fields(bytes, origin_);
    for (Field field; fields.next(field);) {
      if (field.type != WireType::bytes) continue;
      if (field.number == 1) entry.first = fieldText(field);
      if (field.number == 2) entry.second = field.bytes;
    }
    return entry;
  }

  // Function: inputs 1, opset 2, block_specializations 3.
  MilFunction function(std::string name, std::string_view bytes) {
    MilFunction result;
    result.name = std::move(name);
    std::map<std::string, std::string_view> blocks;
    ProtobufFields fields(bytes, origin_);
    for (Field field; fields.next(field);) {
      if (field.type != WireType::bytes) continue;
      if (field.number == 1) result.inputs.push_back(namedType(field.bytes, "input"));
      if (field.number == 2) result.opset = identifier(fieldText(field), "opset");
      if (field.number == 3) {
        const auto [key, value] = mapEntry(field.bytes);
        blocks[key] = value;
      }
    }
    const auto active = blocks.find(result.opset);
    if (active == blocks.end()) fail("the function " + result.name + " has no block for its opset");
    block(active->second, result);
    return result;
  }

  // Block: outputs 2, operations 3.
  void block(std::string_view bytes, MilFunction& into) {
    ProtobufFields fields(bytes, origin_);
    for (Field field; fields.next(field);) {
      if (field.type != WireType::bytes) continue;
      if (field.number == 2) into.outputs.push_back(identifier(fieldText(field), "output"));
      if (field.number == 3) into.operations.push_back(operation(field.bytes));
    }
  }

  // Operation: type 1, inputs 2 (map of Argument), outputs 3, blocks 4, attributes 5.
  MilOperation operation(std::string_view bytes) {
    MilOperation result;
    result.line = ++operationCount_;
    ProtobufFields fields(bytes, origin_);
    for (Field field; fields.next(field);) {
      if (field.type != WireType::bytes) continue;
      switch (field.number) {
        case 1:
          result.type = identifier(fieldText(field), "operation");
          break;
        case 2: {
          const auto [name, value] = mapEntry(field.bytes);
          if (!result.inputs.emplace(identifier(name, "argument"), argument(value)).second) {
            fail("an argument given twice");
          }
          break;
        }
        case 3:
          result.outputs.push_back(namedType(field.bytes, "output"));
          break;
        case 4:
          throw MLModelError(MLModelErrorKind::customLayer,
                             "The program " + origin_ + " holds a control-flow block (" +
                                 (result.type.empty() ? std::string("an operation") : result.type) +
                                 "); control flow is not supported here");
        case 5: {
          const auto [name, value] = mapEntry(field.bytes);
          if (auto literal = attributeValue(value)) {
            result.attributes.insert_or_assign(identifier(name, "attribute"), std::move(*literal));
          }
          break;
        }
        default:
          break;
      }
    }
    if (result.type.empty()) fail("an operation without a type");
    return result;
  }

  // Argument: bindings 1, each a name 1 or a value 2.
  MilArgument argument(std::string_view bytes) {
    MilArgument result;
    ProtobufFields fields(bytes, origin_);
    for (Field field; fields.next(field);) {
      if (field.number != 1 || field.type != WireType::bytes) continue;
      MilBinding binding;
      ProtobufFields parts(field.bytes, origin_);
      for (Field part; parts.next(part);) {
        if (part.type != WireType::bytes) continue;
        if (part.number == 1) binding.variable = identifier(fieldText(part), "variable");
        if (part.number == 2) binding.literal = value(part.bytes);
      }
      if (binding.variable.empty() && !binding.literal) fail("an argument bound to nothing");
      result.bindings.push_back(std::move(binding));
    }
    result.isList = result.bindings.size() != 1;
    return result;
  }

  // NamedValueType: name 1, type 2.
  MilNamedType namedType(std::string_view bytes, const char* what) {
    MilNamedType result;
    std::string_view type;
    ProtobufFields fields(bytes, origin_);
    for (Field field; fields.next(field);) {
      if (field.type != WireType::bytes) continue;
      if (field.number == 1) result.name = identifier(fieldText(field), what);
      if (field.number == 2) type = field.bytes;
    }
    result.type = valueType(type, 0);
    if (result.type.kind == MilType::Kind::other) {
      fail("the " + std::string(what) + " " + result.name + " is not a tensor");
    }
    return result;
  }

  // ValueType: tensorType 1, listType 2, tupleType 3, dictionaryType 4, stateType 5 (holding
  // the wrapped type 1).
  MilType valueType(std::string_view bytes, int depth) {
    if (depth > kMaxProgramTypeNesting) fail("types nested too deep");
    MilType result;
    result.kind = MilType::Kind::other;
    ProtobufFields fields(bytes, origin_);
    for (Field field; fields.next(field);) {
      if (field.type != WireType::bytes) continue;
      if (field.number == 1) {
        result = tensorType(field.bytes);
      } else if (field.number == 5) {
        ProtobufFields wrapped(field.bytes, origin_);
        for (Field inner; wrapped.next(inner);) {
          if (inner.number == 1 && inner.type == WireType::bytes) {
            result = valueType(inner.bytes, depth + 1);
          }
        }
        if (result.kind != MilType::Kind::tensor) fail("a state that does not hold a tensor");
        result.kind = MilType::Kind::state;
      } else if (field.number >= 2 && field.number <= 4) {
        result = MilType{};
        result.kind = MilType::Kind::other;
      }
    }
    return result;
  }

  // TensorType: dataType 1, rank 2, dimensions 3 (constant 1 {size 1} or unknown 2).
  MilType tensorType(std::string_view bytes) {
    MilType result;
    std::int64_t rank = 0;
    ProtobufFields fields(bytes, origin_);
    for (Field field; fields.next(field);) {
      if (field.number == 1 && field.type == WireType::varint) {
        const auto type = programDataType(field.integer);
        if (!type)
          fail("an element type this runtime does not know (" +
               platform::text::integerText(field.integer) + ")");
        result.dataType = *type;
      } else if (field.number == 2 && field.type == WireType::varint) {
        rank = fieldSigned(field);
      } else if (field.number == 3 && field.type == WireType::bytes) {
        std::int64_t size = -1;
        ProtobufFields dimension(field.bytes, origin_);
        for (Field part; dimension.next(part);) {
          if (part.number != 1 || part.type != WireType::bytes) continue;
          ProtobufFields constant(part.bytes, origin_);
          size = 0;
          for (Field inner; constant.next(inner);) {
            if (inner.number == 1) size = fieldSigned(inner);
          }
          if (size < 0) fail("a dimension that is not a size");
        }
        result.shape.push_back(size);
      }
    }
    if (rank < 0) fail("a tensor of unknown rank");
    if (static_cast<std::size_t>(rank) != result.shape.size()) {
      fail("a tensor whose rank does not match its dimensions");
    }
    return result;
  }

  // An attribute the text could carry: tensors and strings (names, mostly); others are left out.
  std::optional<MilLiteral> attributeValue(std::string_view bytes) {
    MilLiteral literal = value(bytes);
    if (literal.type.kind != MilType::Kind::tensor) return std::nullopt;
    return literal;
  }

  // Value: type 2, immediateValue 3 (tensor 1), blobFileValue 5 (fileName 1, offset 2).
  MilLiteral value(std::string_view bytes) {
    MilLiteral result;
    std::string_view immediate;
    bool hasBlob = false;
    ProtobufFields fields(bytes, origin_);
    for (Field field; fields.next(field);) {
      if (field.type != WireType::bytes) continue;
      if (field.number == 2) result.type = valueType(field.bytes, 0);
      if (field.number == 3) immediate = field.bytes;
      if (field.number == 5) {
        MilLiteral::Blob blob;
        ProtobufFields parts(field.bytes, origin_);
        for (Field part; parts.next(part);) {
          if (part.number == 1 && part.type == WireType::bytes) blob.path = fieldText(part);
          if (part.number == 2 && part.type == WireType::varint) blob.offset = part.integer;
        }
        if (blob.path.empty()) fail("a weight reference without a file");
        result.blob = std::move(blob);
        hasBlob = true;
      }
    }
    if (result.type.kind != MilType::Kind::tensor) return result;
    if (!hasBlob) immediateTensor(immediate, result);
    return result;
  }

  // ImmediateValue: tensor 1, a TensorValue of floats 1, ints 2, bools 3, strings 4, longInts 5,
  // doubles 6 or bytes 7.
  void immediateTensor(std::string_view bytes, MilLiteral& into) {
    ProtobufFields fields(bytes, origin_);
    for (Field field; fields.next(field);) {
      if (field.number != 1 || field.type != WireType::bytes) continue;
      ProtobufFields kinds(field.bytes, origin_);
      for (Field kind; kinds.next(kind);) {
        if (kind.type != WireType::bytes) continue;
        ProtobufFields values(kind.bytes, origin_);
        for (Field entry; values.next(entry);) {
          if (entry.number != 1) continue;
          tensorValues(kind.number, entry, into);
        }
      }
    }
    std::size_t count = 1;
    for (const std::int64_t size : into.type.shape) count *= static_cast<std::size_t>(size);
    const std::size_t held =
        into.type.dataType == MilDataType::string ? into.strings.size() : into.numbers.size();
    if (held != count) fail("a constant whose values do not fit its shape");
    // Values may come in another kind than the type names (floats for an int32, say); an integer
    // type holds only its own whole numbers.
    if (const std::optional<IntegerRange> range = integerRange(into.type.dataType)) {
      for (const double value : into.numbers) {
        if (!(value >= range->lowest && value <= range->highest) || value != std::trunc(value)) {
          fail("a constant whose values do not fit its element type");
        }
      }
    }
  }

  void tensorValues(std::uint32_t kind, const Field& entry, MilLiteral& into) {
    switch (kind) {
      case 1:  // packed floats
      case 6:  // packed doubles
      {
        const std::size_t size = kind == 1 ? 4 : 8;
        if (entry.type != WireType::bytes) {
          into.numbers.push_back(
              kind == 1 ? std::bit_cast<float>(static_cast<std::uint32_t>(entry.integer))
                        : std::bit_cast<double>(entry.integer));
          return;
        }
        if (entry.bytes.size() % size != 0) fail("packed numbers of a broken length");
        for (std::size_t at = 0; at < entry.bytes.size(); at += size) {
          if (size == 4) {
            float value = 0;
            std::memcpy(&value, entry.bytes.data() + at, 4);
            into.numbers.push_back(value);
          } else {
            double value = 0;
            std::memcpy(&value, entry.bytes.data() + at, 8);
            into.numbers.push_back(value);
          }
        }
        return;
      }
      case 2:  // int32, zig-zag free varints
      case 5:  // int64
        ProtobufFields::forEachVarint(entry, origin_, [&](std::uint64_t value) {
          into.numbers.push_back(kind == 2 ? static_cast<double>(static_cast<std::int32_t>(value))
                                           : static_cast<double>(static_cast<std::int64_t>(value)));
        });
        return;
      case 3:
        ProtobufFields::forEachVarint(
            entry, origin_, [&](std::uint64_t value) { into.numbers.push_back(value != 0); });
        return;
      case 4:
        into.strings.emplace_back(entry.bytes);
        return;
      case 7:
        byteValues(entry.bytes, into);
        return;
      default:
        return;
    }
  }

  // Small element types packed as raw little-endian bytes (half-precision constants of an fp16
  // program come this way).
  void byteValues(std::string_view bytes, MilLiteral& into) {
    const auto half = [&](std::size_t at) {
      return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                        static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    const auto pairs = [&] {
      if (bytes.size() % 2 != 0) fail("two-byte values of a broken length");
      return bytes.size() / 2;
    };
    switch (into.type.dataType) {
      case MilDataType::int8:
        for (const char c : bytes) into.numbers.push_back(static_cast<std::int8_t>(c));
        return;
      case MilDataType::uint8:
      case MilDataType::boolean:
        for (const char c : bytes) into.numbers.push_back(static_cast<unsigned char>(c));
        return;
      case MilDataType::float16:
        for (std::size_t i = 0, n = pairs(); i < n; ++i) {
          into.numbers.push_back(float16BitsToFloat(half(2 * i)));
        }
        return;
      case MilDataType::bfloat16:
        for (std::size_t i = 0, n = pairs(); i < n; ++i) {
          into.numbers.push_back(std::bit_cast<float>(std::uint32_t{half(2 * i)} << 16));
        }
        return;
      case MilDataType::int16:
        for (std::size_t i = 0, n = pairs(); i < n; ++i) {
          into.numbers.push_back(static_cast<std::int16_t>(half(2 * i)));
        }
        return;
      case MilDataType::uint16:
        for (std::size_t i = 0, n = pairs(); i < n; ++i) into.numbers.push_back(half(2 * i));
        return;
      default:
        fail("raw bytes for an element type wider than 16 bits");
    }
  }

  const std::string& origin_;
  int operationCount_ = 0;
};

}  // namespace

MilProgram decodeMilProgram(std::string_view bytes, const std::string& origin) {
  return ProgramDecoder(origin).program(bytes);
}

}  // namespace platform::ml::coreml
