#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/json/json.h"

namespace platform::json {
namespace {

struct TypedRead {
  const char* key;
  bool isNull, isBool, isNumber, isInteger, isString, isArray, isObject;
  std::optional<bool> asBool;
  std::optional<std::int64_t> asInt;
  std::optional<double> asDouble;
  std::optional<std::string> asString;
  std::size_t size;

  friend void PrintTo(const TypedRead& read, std::ostream* out) { *out << read.key; }
};

class JsonDocumentTypedReadTest : public ::testing::TestWithParam<TypedRead> {};

TEST_P(JsonDocumentTypedReadTest, EachKindAnswersOnlyItsOwnReads) {
  const JsonDocument document = JsonDocument::parse(
      R"({"null": null, "true": true, "negative": -7, "big": 9223372036854775807,
          "huge": 18446744073709551615, "real": 2.5, "integralReal": 3.0,
          "text": "caf\u00e9", "list": [1, "a", null], "object": {"a": 1, "b": 2}})");
  const TypedRead& expected = GetParam();
  const JsonValue value = std::string(expected.key) == "absent" ? document.root()["nope"]
                                                                : document.root()[expected.key];

  EXPECT_EQ(value.isAbsent(), std::string(expected.key) == "absent");
  EXPECT_EQ(value.isNull(), expected.isNull);
  EXPECT_EQ(value.isBool(), expected.isBool);
  EXPECT_EQ(value.isNumber(), expected.isNumber);
  EXPECT_EQ(value.isInteger(), expected.isInteger);
  EXPECT_EQ(value.isString(), expected.isString);
  EXPECT_EQ(value.isArray(), expected.isArray);
  EXPECT_EQ(value.isObject(), expected.isObject);
  EXPECT_EQ(value.asBool(), expected.asBool);
  EXPECT_EQ(value.asInt(), expected.asInt);
  EXPECT_EQ(value.asDouble(), expected.asDouble);
  EXPECT_EQ(value.asString(), expected.asString);
  EXPECT_EQ(value.size(), expected.size);
}

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Kinds, JsonDocumentTypedReadTest,
    ::testing::Values(
        TypedRead{"null", true, false, false, false, false, false, false, {}, {}, {}, {}, 0},
        TypedRead{"true", false, true, false, false, false, false, false, true, {}, {}, {}, 0},
        TypedRead{"negative", false, false, true, true, false, false, false, {}, -7, -7.0, {}, 0},
        TypedRead{"big",
                  false,
                  false,
                  true,
                  true,
                  false,
                  false,
                  false,
                  {},
                  kInt64Max,
                  static_cast<double>(kInt64Max),
                  {},
                  0},
        TypedRead{"huge",
                  false,
                  false,
                  true,
                  true,
                  false,
                  false,
                  false,
                  {},
                  {},
                  18446744073709551615.0,
                  {},
                  0},
        TypedRead{"real", false, false, true, false, false, false, false, {}, {}, 2.5, {}, 0},
        TypedRead{
            "integralReal", false, false, true, false, false, false, false, {}, {}, 3.0, {}, 0},
        TypedRead{
            "text", false, false, false, false, true, false, false, {}, {}, {}, "caf\xC3\xA9", 0},
        TypedRead{"list", false, false, false, false, false, true, false, {}, {}, {}, {}, 3},
        TypedRead{"object", false, false, false, false, false, false, true, {}, {}, {}, {}, 2},
        TypedRead{"absent", false, false, false, false, false, false, false, {}, {}, {}, {}, 0}),
    [](const auto& info) { return std::string(info.param.key); });

TEST(JsonDocumentTest, LookupsOutsideTheDocumentAreAbsent) {
  const JsonDocument document = JsonDocument::parse(R"({"list": [1, 2], "text": "x"})");
  const JsonValue root = document.root();

  EXPECT_TRUE(root["list"][std::size_t{2}].isAbsent());
  EXPECT_TRUE(root["text"]["member"].isAbsent());
  EXPECT_TRUE(root["text"][std::size_t{0}].isAbsent());
  EXPECT_TRUE(root["nope"]["deeper"][std::size_t{0}].isAbsent());
  EXPECT_TRUE(root["text"].elements().empty());
  EXPECT_TRUE(root["list"].members().empty());
  EXPECT_EQ(root["list"][std::size_t{1}].asInt(), 2);
}

TEST(JsonDocumentTest, MembersAndElementsKeepDocumentOrder) {
  const JsonDocument document = JsonDocument::parse(R"({"z": 1, "a": [true, "b", 3], "m": {}})");

  const auto members = document.root().members();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].first, "z");
  EXPECT_EQ(members[1].first, "a");
  EXPECT_EQ(members[2].first, "m");
  EXPECT_TRUE(members[2].second.isObject());

  const auto elements = members[1].second.elements();
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[0].asBool(), true);
  EXPECT_EQ(elements[1].asString(), "b");
  EXPECT_EQ(elements[2].asInt(), 3);
}

TEST(JsonDocumentTest, EscapedTextReadsBackWithItsControlCharactersAndNul) {
  const JsonDocument document =
      JsonDocument::parse(R"({"a\u0000b": "x\u0000\n\t\u0001\ud83c\udf99"})");
  const auto members = document.root().members();
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].first, std::string("a\0b", 3));
  EXPECT_EQ(members[0].second.asString(), std::string("x\0\n\t\x01\xF0\x9F\x8E\x99", 9));
  EXPECT_EQ(document.root()[std::string_view("a\0b", 3)].asString(), members[0].second.asString());
}

TEST(JsonDocumentTest, ASubValueSerializesAsCompactJson) {
  const JsonDocument document = JsonDocument::parse("{ \"a\" : [ 1 , 2.5 , \"\\n\" ] }");
  EXPECT_EQ(document.root()["a"].serialize(), R"([1,2.5,"\n"])");
  EXPECT_THROW(document.root()["nope"].serialize(), std::logic_error);
}

class JsonDocumentInvalidTest : public ::testing::TestWithParam<std::string> {};

TEST_P(JsonDocumentInvalidTest, InvalidTextIsReportedWithItsPosition) {
  try {
    JsonDocument::parse(GetParam());
    FAIL() << "expected a JsonError";
  } catch (const JsonError& error) {
    EXPECT_EQ(error.kind(), JsonErrorKind::invalidJson);
    EXPECT_NE(std::string(error.what()).find("at byte"), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, JsonDocumentInvalidTest,
                         ::testing::Values("", "{\"a\": }", "[1, 2", "{\"a\": 1,}", "nul",
                                           "\"\xFF\xFE\"", "{} trailing", "[1e999]"));

class JsonDocumentFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("sayl-json-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string write(const std::string& name, const std::string& contents) {
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
  }

  std::filesystem::path folder_;
};

TEST_F(JsonDocumentFileTest, ReadsAFile) {
  const JsonDocument document = JsonDocument::parseFile(write("good.json", R"({"a": [1]})"));
  EXPECT_EQ(document.root()["a"][std::size_t{0}].asInt(), 1);
}

TEST_F(JsonDocumentFileTest, AMissingFileIsAnIoErrorNamingThePath) {
  const std::string path = (folder_ / "missing.json").string();
  try {
    JsonDocument::parseFile(path);
    FAIL() << "expected a JsonError";
  } catch (const JsonError& error) {
    EXPECT_EQ(error.kind(), JsonErrorKind::io);
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
}

TEST_F(JsonDocumentFileTest, AFolderIsAnIoError) {
  try {
    JsonDocument::parseFile(folder_.string());
    FAIL() << "expected a JsonError";
  } catch (const JsonError& error) {
    EXPECT_EQ(error.kind(), JsonErrorKind::io);
  }
}

TEST_F(JsonDocumentFileTest, AFileThatIsNotJsonIsInvalidJsonNamingThePath) {
  const std::string path = write("bad.json", "{\"a\": ");
  try {
    JsonDocument::parseFile(path);
    FAIL() << "expected a JsonError";
  } catch (const JsonError& error) {
    EXPECT_EQ(error.kind(), JsonErrorKind::invalidJson);
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
}

// `depth` arrays, or objects under the key "a", one inside the other, around a 1.
std::string nested(std::size_t depth, bool objects) {
  std::string text;
  for (std::size_t level = 0; level < depth; ++level) text += objects ? "{\"a\": " : "[";
  text += "1";
  for (std::size_t level = 0; level < depth; ++level) text += objects ? "}" : "]";
  return text;
}

struct Nesting {
  const char* name;
  std::size_t depth;
  bool objects;
  bool readable;

  friend void PrintTo(const Nesting& nesting, std::ostream* out) { *out << nesting.name; }
};

class JsonDocumentNestingTest : public ::testing::TestWithParam<Nesting> {};

TEST_P(JsonDocumentNestingTest, DocumentsDeeperThanTheLimitAreRefused) {
  const Nesting& nesting = GetParam();
  const std::string text = nested(nesting.depth, nesting.objects);
  if (nesting.readable) {
    EXPECT_NO_THROW(JsonDocument::parse(text));
    return;
  }
  try {
    JsonDocument::parse(text);
    FAIL() << "expected a JsonError";
  } catch (const JsonError& error) {
    EXPECT_EQ(error.kind(), JsonErrorKind::invalidJson);
    EXPECT_NE(std::string(error.what()).find("deeper"), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Depths, JsonDocumentNestingTest,
    ::testing::Values(Nesting{"ArraysAtTheLimit", JsonDocument::kMaxDepth, false, true},
                      Nesting{"ObjectsAtTheLimit", JsonDocument::kMaxDepth, true, true},
                      Nesting{"ArraysOneDeeper", JsonDocument::kMaxDepth + 1, false, false},
                      Nesting{"ObjectsOneDeeper", JsonDocument::kMaxDepth + 1, true, false},
                      Nesting{"ThirtyThousandArrays", 30000, false, false},
                      Nesting{"ThirtyThousandObjects", 30000, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonDocumentTest, DepthCountsTheDeepestBranchNotTheSum) {
  // Many shallow siblings and a deep branch after them.
  std::string text = "[";
  for (int sibling = 0; sibling < 1000; ++sibling) text += "[[1]],";
  text += nested(JsonDocument::kMaxDepth - 1, true) + "]";
  EXPECT_NO_THROW(JsonDocument::parse(text));
}

}  // namespace
}  // namespace platform::json
