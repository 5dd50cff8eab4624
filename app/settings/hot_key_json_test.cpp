#include "app/settings/hot_key_json.h"

#include <ostream>

#include <gtest/gtest.h>

#include "platform/json/json.h"

namespace sayl {

void PrintTo(const HotKey& hotKey, std::ostream* out) { *out << encodeHotKey(hotKey); }

namespace {

using Kind = Modifier::Kind;
using Side = Modifier::Side;
using platform::json::JsonDocument;
using platform::json::JsonValue;

TEST(HotKeyJsonTest, DefaultHotKeyIsWrittenWithoutKeyAndWithRightOption) {
  const JsonDocument document = JsonDocument::parse(encodeHotKey(HotKey::defaultHotKey()));
  const JsonValue root = document.root();
  EXPECT_TRUE(root["key"].isAbsent());
  const JsonValue list = root["modifiers"]["modifiers"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0u]["kind"].asString(), "option");
  EXPECT_EQ(list[0u]["side"].asString(), "right");
  EXPECT_EQ(root.size(), 1u);
  EXPECT_EQ(root["modifiers"].size(), 1u);
}

TEST(HotKeyJsonTest, WritesTheKeyAndBothFieldsOfEveryModifier) {
  const HotKey hotKey{KeyboardKey::space, {{Kind::command, Side::either}}};
  const JsonDocument document = JsonDocument::parse(encodeHotKey(hotKey));
  const JsonValue root = document.root();
  EXPECT_EQ(root["key"].asString(), "space");
  EXPECT_EQ(root["modifiers"]["modifiers"][0u]["side"].asString(), "either");
}

TEST(HotKeyJsonTest, EveryKeyAndModifierSetReadsBackEqual) {
  const Modifiers modifiers{{Kind::shift, Side::left},
                            {Kind::shift, Side::right},
                            {Kind::command, Side::either},
                            {Kind::fn, Side::either}};
  for (KeyboardKey key : allKeyboardKeys()) {
    const HotKey hotKey{key, modifiers};
    EXPECT_EQ(decodeHotKey(encodeHotKey(hotKey)), hotKey) << rawValue(key);
  }
  EXPECT_EQ(decodeHotKey(encodeHotKey(HotKey::defaultHotKey())), HotKey::defaultHotKey());
  EXPECT_EQ(decodeHotKey(encodeHotKey(HotKey{})), HotKey{});
}

TEST(HotKeyJsonTest, KeyNamesKeepTheirStoredSpelling) {
  EXPECT_EQ(allKeyboardKeys().front(), KeyboardKey::a);
  EXPECT_EQ(rawValue(KeyboardKey::return_), "return");
  EXPECT_EQ(rawValue(KeyboardKey::delete_), "delete");
  EXPECT_EQ(rawValue(allKeyboardKeys().back()), "section");
  EXPECT_EQ(keyboardKeyFromRawValue("keypadEnter"), KeyboardKey::keypadEnter);
}

struct ReadCase {
  const char* name;
  const char* json;
  HotKey expected;

  friend void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }
};

class HotKeyJsonReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(HotKeyJsonReadTest, ReadsLenientForms) {
  EXPECT_EQ(decodeHotKey(GetParam().json), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HotKeyJsonReadTest,
    ::testing::Values(
        ReadCase{"BareKindStringMeansEitherSide",
                 R"({"modifiers":{"modifiers":["option"]}})",
                 {std::nullopt, {{Kind::option, Side::either}}}},
        ReadCase{"MissingSideMeansEither",
                 R"({"modifiers":{"modifiers":[{"kind":"shift"}]}})",
                 {std::nullopt, {{Kind::shift, Side::either}}}},
        ReadCase{"NullSideMeansEither",
                 R"({"modifiers":{"modifiers":[{"kind":"shift","side":null}]}})",
                 {std::nullopt, {{Kind::shift, Side::either}}}},
        ReadCase{"NullKeyMeansNoKey",
                 R"({"key":null,"modifiers":{"modifiers":[{"kind":"option","side":"right"}]}})",
                 HotKey::defaultHotKey()},
        ReadCase{"MemberOrderDoesNotMatter",
                 R"({"modifiers":{"modifiers":[{"side":"left","kind":"control"}]},"key":"f1"})",
                 {KeyboardKey::f1, {{Kind::control, Side::left}}}},
        ReadCase{"DuplicatesCollapse",
                 R"({"modifiers":{"modifiers":[{"kind":"option","side":"right"},"option",
                     {"kind":"option","side":"right"},{"kind":"option"}]}})",
                 {std::nullopt, {{Kind::option, Side::right}, {Kind::option, Side::either}}}},
        ReadCase{"UnknownMembersAreIgnored",
                 R"({"key":"a","version":2,"modifiers":{"modifiers":[],"extra":true}})",
                 {KeyboardKey::a, {}}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

struct RejectCase {
  const char* name;
  const char* json;
  HotKeyDecodingErrorKind kind;

  friend void PrintTo(const RejectCase& c, std::ostream* out) { *out << c.name; }
};

class HotKeyJsonRejectTest : public ::testing::TestWithParam<RejectCase> {};

TEST_P(HotKeyJsonRejectTest, FailsTheWholeValue) {
  try {
    decodeHotKey(GetParam().json);
    FAIL() << "decoded";
  } catch (const HotKeyDecodingError& error) {
    EXPECT_EQ(error.kind(), GetParam().kind) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HotKeyJsonRejectTest,
    ::testing::Values(
        RejectCase{"NotJson", R"({"modifiers":)", HotKeyDecodingErrorKind::dataCorrupted},
        RejectCase{"UnknownKeyName", R"({"key":"hyper","modifiers":{"modifiers":[]}})",
                   HotKeyDecodingErrorKind::dataCorrupted},
        RejectCase{"KeyNameInOtherCase", R"({"key":"Return","modifiers":{"modifiers":[]}})",
                   HotKeyDecodingErrorKind::dataCorrupted},
        RejectCase{"UnknownKind", R"({"modifiers":{"modifiers":[{"kind":"meta"}]}})",
                   HotKeyDecodingErrorKind::dataCorrupted},
        RejectCase{"UnknownSide",
                   R"({"modifiers":{"modifiers":[{"kind":"option","side":"middle"}]}})",
                   HotKeyDecodingErrorKind::dataCorrupted},
        RejectCase{"BareStringThatIsNoKind", R"({"modifiers":{"modifiers":["meta"]}})",
                   HotKeyDecodingErrorKind::typeMismatch},
        RejectCase{"ModifierWithoutKind", R"({"modifiers":{"modifiers":[{"side":"left"}]}})",
                   HotKeyDecodingErrorKind::keyNotFound},
        RejectCase{"MissingModifiers", R"({"key":"a"})", HotKeyDecodingErrorKind::keyNotFound},
        RejectCase{"MissingInnerModifiers", R"({"modifiers":{}})",
                   HotKeyDecodingErrorKind::keyNotFound},
        RejectCase{"ModifiersWithoutWrapper", R"({"modifiers":["option"]})",
                   HotKeyDecodingErrorKind::typeMismatch},
        RejectCase{"NullModifiers", R"({"modifiers":null})", HotKeyDecodingErrorKind::typeMismatch},
        RejectCase{"KeyIsANumber", R"({"key":0,"modifiers":{"modifiers":[]}})",
                   HotKeyDecodingErrorKind::typeMismatch},
        RejectCase{"NotAnObject", R"(["option"])", HotKeyDecodingErrorKind::typeMismatch}),
    [](const ::testing::TestParamInfo<RejectCase>& info) { return info.param.name; });

}  // namespace
}  // namespace sayl
