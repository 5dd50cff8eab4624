#include "platform/json/json_arrays.h"

#include <gtest/gtest.h>

namespace platform::json {
namespace {

TEST(JsonArraysTest, WholeListsOfOneKindOrNothing) {
  const JsonDocument document = JsonDocument::parse(
      R"({"texts": ["a", "", "b"], "numbers": [1, -2.5, 3e2], "integers": [0, -7, 9007199254740993],
          "mixed": ["a", 1], "empty": [], "reals": [1.0], "huge": [18446744073709551615],
          "object": {"a": 1}, "text": "a"})");
  const JsonValue root = document.root();
  EXPECT_EQ(stringElements(root["texts"]), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(numberElements(root["numbers"]), (std::vector<double>{1, -2.5, 300}));
  EXPECT_EQ(numberElements(root["integers"]), (std::vector<double>{0, -7, 9007199254740993.0}));
  EXPECT_EQ(integerElements(root["integers"]),
            (std::vector<std::int64_t>{0, -7, 9007199254740993}));
  for (const char* key : {"empty"}) {
    EXPECT_EQ(stringElements(root[key]), std::vector<std::string>{});
    EXPECT_EQ(numberElements(root[key]), std::vector<double>{});
    EXPECT_EQ(integerElements(root[key]), std::vector<std::int64_t>{});
  }
  // One element of another kind, or no array at all, reads as nothing.
  for (const char* key : {"mixed", "object", "text", "absent"}) {
    EXPECT_EQ(stringElements(root[key]), std::nullopt) << key;
    EXPECT_EQ(numberElements(root[key]), std::nullopt) << key;
    EXPECT_EQ(integerElements(root[key]), std::nullopt) << key;
  }
  EXPECT_EQ(stringElements(root["numbers"]), std::nullopt);
  EXPECT_EQ(numberElements(root["texts"]), std::nullopt);
  EXPECT_EQ(integerElements(root["reals"]), std::nullopt);
  EXPECT_EQ(integerElements(root["huge"]), std::nullopt);
  EXPECT_EQ(integerElements(root["numbers"]), std::nullopt);
}

}  // namespace
}  // namespace platform::json
