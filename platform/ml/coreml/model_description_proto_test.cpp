#include "platform/ml/coreml/model_description_proto.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ml/ml_model_error.h"

namespace platform::ml::coreml {
namespace model_description_proto_test {
namespace {

// The protobuf wire format, written by hand so the test does not read its own decoder's view.
std::string varint(std::uint64_t value) {
  std::string out;
  do {
    const auto low = static_cast<char>(value & 0x7F);
    value >>= 7;
    out += static_cast<char>(low | (value != 0 ? 0x80 : 0));
  } while (value != 0);
  return out;
}
std::string number(std::uint32_t field, std::uint64_t value) {
  return varint(field << 3) + varint(value);
}
std::string message(std::uint32_t field, const std::string& bytes) {
  return varint(field << 3 | 2) + varint(bytes.size()) + bytes;
}
std::string packed(std::uint32_t field, const std::vector<std::int64_t>& values) {
  std::string bytes;
  for (const std::int64_t value : values) bytes += varint(static_cast<std::uint64_t>(value));
  return message(field, bytes);
}

std::string arrayType(const std::vector<std::int64_t>& shape) {
  return packed(1, shape) + number(2, 65568);
}
std::string feature(const std::string& name, const std::string& type) {
  return message(1, name) + message(3, type);
}

TEST(ModelDescriptionProtoTest, ReadsFeaturesShapesStatesAndMetadata) {
  const std::string ranges = message(1, number(1, 1) + number(2, 1)) +
                             message(1, number(1, 80) + number(2, 80)) +
                             message(1, number(1, 1) + number(2, static_cast<std::uint64_t>(-1)));
  const std::string description =
      message(1, feature("mel", message(5, arrayType({1, 80, 100}) + message(31, ranges)))) +
      message(10, feature("logits", message(5, arrayType({1, 8})))) +
      message(13, feature("cache", message(8, message(1, arrayType({2, 4}))))) +
      message(100, message(3, "Sayl tests") + message(4, "MIT") +
                       message(100, message(1, "kind") + message(2, "test")));

  const auto manifest = decodeModelDescription(description, "test");
  ASSERT_TRUE(manifest.has_value());
  const auto& main = manifest->function(std::nullopt);
  ASSERT_EQ(main.inputs.size(), 1u);
  EXPECT_EQ(main.inputs[0].name, "mel");
  EXPECT_EQ(main.inputs[0].shape, (std::vector<std::int64_t>{1, 80, 100}));
  EXPECT_EQ(main.inputs[0].shapeRange, (std::vector<MLSizeRange>{{1, 1}, {80, 80}, {1, -1}}));
  ASSERT_EQ(main.outputs.size(), 1u);
  EXPECT_EQ(main.outputs[0].shape, (std::vector<std::int64_t>{1, 8}));
  ASSERT_EQ(main.states.size(), 1u);
  EXPECT_EQ(main.states[0].name, "cache");
  EXPECT_EQ(manifest->metadata.author, "Sayl tests");
  EXPECT_EQ(manifest->metadata.license, "MIT");
  EXPECT_EQ(manifest->metadata.creatorDefined.at("kind"), "test");
}

TEST(ModelDescriptionProtoTest, FunctionsAndTheirDefault) {
  const auto function = [](const std::string& name) {
    return message(20, message(1, name) + message(2, feature("x", message(5, arrayType({2})))) +
                           message(3, feature("y", message(5, arrayType({2})))));
  };
  const auto manifest =
      decodeModelDescription(function("prefill") + function("decode") + message(21, "decode"), "t");
  ASSERT_TRUE(manifest.has_value());
  EXPECT_EQ(manifest->defaultFunctionName, "decode");
  EXPECT_EQ(manifest->functions.size(), 2u);
  EXPECT_EQ(manifest->function("prefill").inputs[0].name, "x");

  EXPECT_THROW(decodeModelDescription(function("prefill") + message(21, "other"), "t"),
               MLModelError);
}

TEST(ModelDescriptionProtoTest, ADescriptionWithoutFeaturesIsNone) {
  EXPECT_FALSE(decodeModelDescription("", "t").has_value());
  EXPECT_FALSE(decodeModelDescription(message(100, ""), "t").has_value());
}

TEST(ModelDescriptionProtoTest, RefusesBytesThatAreNoDescription) {
  struct Broken {
    const char* name;
    std::string bytes;
    const char* says;
  };
  const Broken cases[] = {
      {"a string feature", message(1, feature("text", message(3, ""))), "not a multi-array"},
      {"a feature without a name", message(1, message(3, message(5, arrayType({1})))),
       "without a name"},
      {"a cut varint", std::string("\x08\x80", 2), "past the end"},
      {"a length past the end", std::string("\x0a\x05xy", 4), "past the end"},
      {"an eleven-byte varint", "\x08" + std::string(10, '\xff') + "\x01", "longer than ten"},
      {"an unknown wire type", std::string("\x0b", 1), "unknown wire type"},
      {"field number zero", std::string("\x02\x00", 2), "out of range"},
      {"a cut fixed field", std::string("\x0d\x01\x02", 3), "past the end"},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      decodeModelDescription(c.bytes, "test");
      ADD_FAILURE() << "decoded";
    } catch (const MLModelError& error) {
      EXPECT_EQ(error.kind(), MLModelErrorKind::io);
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace model_description_proto_test
}  // namespace platform::ml::coreml
