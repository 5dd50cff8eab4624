#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ml::coreml {

// Reads the fields of one protobuf message from its wire bytes, one at a time, checking every
// tag, length and varint against the bytes that are left. Unknown fields are the caller's to
// skip (which `next` does by itself). Throws MLModelError(io) naming `origin` for bytes that
// are not a message.
class ProtobufFields {
 public:
  enum class WireType : std::uint8_t { varint = 0, fixed64 = 1, bytes = 2, fixed32 = 5 };

  struct Field {
    std::uint32_t number = 0;
    WireType type = WireType::varint;
    std::uint64_t integer = 0;  // varint and fixed values
    std::string_view bytes;     // length-delimited values: strings, messages, packed numbers
  };

  ProtobufFields(std::string_view message, const std::string& origin)
      : rest_(message), origin_(origin) {}

  // The next field; false at the end of the message.
  bool next(Field& field);

  // A packed run of varints (or one unpacked value), as a field carries it.
  static void forEachVarint(const Field& field, const std::string& origin, auto&& take) {
    if (field.type == WireType::varint) {
      take(field.integer);
      return;
    }
    ProtobufFields values(field.bytes, origin);
    while (!values.rest_.empty()) take(values.varint());
  }

  [[noreturn]] void fail(const std::string& what) const;

 private:
  std::uint64_t varint();

  std::string_view rest_;
  const std::string& origin_;
};

// The field's bytes as a string, or the field's number as a signed integer.
inline std::string fieldText(const ProtobufFields::Field& field) {
  return std::string(field.bytes);
}
inline std::int64_t fieldSigned(const ProtobufFields::Field& field) {
  return static_cast<std::int64_t>(field.integer);
}

}  // namespace platform::ml::coreml
