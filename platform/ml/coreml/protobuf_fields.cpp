#include "platform/ml/coreml/protobuf_fields.h"

#include "platform/ml/ml_model_error.h"

namespace platform::ml::coreml {

void ProtobufFields::fail(const std::string& what) const {
  throw MLModelError(MLModelErrorKind::io, "Invalid model " + origin_ + ": " + what);
}

std::uint64_t ProtobufFields::varint() {
  std::uint64_t value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (rest_.empty()) fail("a number runs past the end");
    const auto byte = static_cast<unsigned char>(rest_.front());
    rest_.remove_prefix(1);
    value |= std::uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80u) == 0) return value;
  }
  fail("a number longer than ten bytes");
}

bool ProtobufFields::next(Field& field) {
  while (!rest_.empty()) {
    const std::uint64_t tag = varint();
    const std::uint64_t number = tag >> 3;
    if (number == 0 || number > 0x1FFFFFFFu) fail("a field number out of range");
    field = Field{};
    field.number = static_cast<std::uint32_t>(number);
    switch (tag & 7u) {
      case 0:
        field.type = WireType::varint;
        field.integer = varint();
        return true;
      case 1:
      case 5: {
        const std::size_t size = (tag & 7u) == 1 ? 8 : 4;
        if (rest_.size() < size) fail("a fixed-size field runs past the end");
        for (std::size_t i = size; i > 0; --i) {
          field.integer = (field.integer << 8) | static_cast<unsigned char>(rest_[i - 1]);
        }
        field.type = size == 8 ? WireType::fixed64 : WireType::fixed32;
        rest_.remove_prefix(size);
        return true;
      }
      case 2: {
        const std::uint64_t size = varint();
        if (size > rest_.size()) fail("a field runs past the end of its message");
        field.type = WireType::bytes;
        field.bytes = rest_.substr(0, static_cast<std::size_t>(size));
        rest_.remove_prefix(static_cast<std::size_t>(size));
        return true;
      }
      default:
        fail("a field of an unknown wire type");
    }
  }
  return false;
}

}  // namespace platform::ml::coreml
