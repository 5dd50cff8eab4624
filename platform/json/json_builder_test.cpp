#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/json/json.h"

namespace platform::json {
namespace {

JsonDocument roundTrip(const JsonBuilder& builder) {
  return JsonDocument::parse(builder.serialize());
}

class JsonBuilderStringTest : public ::testing::TestWithParam<std::string> {};

TEST_P(JsonBuilderStringTest, TextRoundTripsAsKeyAndValueWithControlCharactersEscaped) {
  const std::string& text = GetParam();
  JsonBuilder object = JsonBuilder::object();
  object.set(text, JsonBuilder::string(text));

  const std::string serialized = object.serialize();
  for (const char byte : serialized) {
    EXPECT_GE(static_cast<unsigned char>(byte), 0x20) << serialized;
  }
  const JsonDocument document = JsonDocument::parse(serialized);
  const auto members = document.root().members();
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].first, text);
  EXPECT_EQ(members[0].second.asString(), text);
}

INSTANTIATE_TEST_SUITE_P(Texts, JsonBuilderStringTest,
                         ::testing::Values(std::string(), std::string("plain"),
                                           std::string("na\xC3\xAFve caf\xC3\xA9"),
                                           std::string("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"),
                                           std::string("mic \xF0\x9F\x8E\x99\xEF\xB8\x8F"),
                                           std::string("quote \" backslash \\ slash /"),
                                           std::string("\n\t\r\x01\x1F\x7F"),
                                           std::string("nul\0inside", 10)));

class JsonBuilderIntegerTest : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(JsonBuilderIntegerTest, IntegersStayIntegers) {
  const JsonDocument document =
      roundTrip(JsonBuilder::array().append(JsonBuilder::integer(GetParam())));
  const JsonValue value = document.root()[std::size_t{0}];
  EXPECT_TRUE(value.isInteger());
  EXPECT_EQ(value.asInt(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Values, JsonBuilderIntegerTest,
                         ::testing::Values(0, -1, 1, std::numeric_limits<std::int64_t>::min(),
                                           std::numeric_limits<std::int64_t>::max()));

class JsonBuilderRealTest : public ::testing::TestWithParam<double> {};

TEST_P(JsonBuilderRealTest, RealsReadBackEqualAndStayReal) {
  const double real = GetParam();
  const JsonDocument document = roundTrip(JsonBuilder::array().append(JsonBuilder::number(real)));
  const JsonValue value = document.root()[std::size_t{0}];
  EXPECT_FALSE(value.isInteger()) << document.root().serialize();
  ASSERT_TRUE(value.asDouble().has_value());
  EXPECT_EQ(*value.asDouble(), real);
  EXPECT_EQ(std::signbit(*value.asDouble()), std::signbit(real));
}

INSTANTIATE_TEST_SUITE_P(Values, JsonBuilderRealTest,
                         ::testing::Values(1.0, 0.0, -0.0, 0.1, -2.5, 1e20, 1e300, 5e-324,
                                           123456789012345678.0,
                                           std::numeric_limits<double>::max()));

TEST(JsonBuilderTest, NonFiniteNumbersAreWrittenAsNull) {
  JsonBuilder array = JsonBuilder::array();
  array.append(JsonBuilder::number(std::numeric_limits<double>::quiet_NaN()))
      .append(JsonBuilder::number(std::numeric_limits<double>::infinity()))
      .append(JsonBuilder::number(-std::numeric_limits<double>::infinity()));
  EXPECT_EQ(array.serialize(), "[null,null,null]");
}

TEST(JsonBuilderTest, SetReplacesAMemberInItsFirstPlace) {
  JsonBuilder object = JsonBuilder::object();
  object.set("a", JsonBuilder::integer(1))
      .set("b", JsonBuilder::boolean(true))
      .set("a", JsonBuilder::string("again"));
  EXPECT_EQ(object.serialize(), R"({"a":"again","b":true})");
}

TEST(JsonBuilderTest, AddingToAValueOfTheWrongKindIsALogicError) {
  JsonBuilder number = JsonBuilder::integer(1);
  JsonBuilder array = JsonBuilder::array();
  JsonBuilder object = JsonBuilder::object();
  EXPECT_THROW(number.append(JsonBuilder::null()), std::logic_error);
  EXPECT_THROW(number.set("a", JsonBuilder::null()), std::logic_error);
  EXPECT_THROW(object.append(JsonBuilder::null()), std::logic_error);
  EXPECT_THROW(array.set("a", JsonBuilder::null()), std::logic_error);
}

TEST(JsonBuilderTest, PrettyOutputIndentsWithTwoSpaces) {
  JsonBuilder object = JsonBuilder::object();
  object.set("a", JsonBuilder::array().append(JsonBuilder::integer(1)));
  EXPECT_EQ(object.serialize(true), "{\n  \"a\": [\n    1\n  ]\n}");
}

TEST(JsonBuilderTest, CopyOfAParsedDocumentWritesTheSameText) {
  const std::string text =
      R"({"n":null,"b":false,"i":-3,"u":18446744073709551615,"r":1.0,"s":"\u0001é",)"
      R"("a":[[],{},[1,{"x":"y"}]],"dup":1,"dup":2})";
  const JsonDocument document = JsonDocument::parse(text);
  EXPECT_EQ(JsonBuilder::copyOf(document.root()).serialize(), document.root().serialize());
}

TEST(JsonBuilderTest, CopiesAreIndependent) {
  JsonBuilder original = JsonBuilder::object();
  original.set("list", JsonBuilder::array().append(JsonBuilder::integer(1)));
  JsonBuilder copy = original;
  original.set("list", JsonBuilder::null());
  EXPECT_EQ(copy.serialize(), R"({"list":[1]})");
  copy = original;
  EXPECT_EQ(copy.serialize(), R"({"list":null})");
}

TEST(JsonBuilderTest, TextThatIsNotUtf8IsRefused) {
  JsonBuilder badValue = JsonBuilder::object();
  badValue.set("key", JsonBuilder::string("\xC3\x28"));
  JsonBuilder badKey = JsonBuilder::object();
  badKey.set("\xFF", JsonBuilder::null());
  for (const JsonBuilder* builder : {&badValue, &badKey}) {
    try {
      builder->serialize();
      FAIL() << "expected a JsonError";
    } catch (const JsonError& error) {
      EXPECT_EQ(error.kind(), JsonErrorKind::invalidJson);
    }
  }
}

}  // namespace
}  // namespace platform::json
