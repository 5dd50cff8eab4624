#include "textnorm/src/fst/driver/serialize_orderings.h"

#include <gtest/gtest.h>

namespace textnorm {
namespace serialize_orderings_test {

using Strings = std::vector<std::string>;

TaggedEntry text(const std::string& key) { return TaggedEntry::text(key, key); }

TEST(SerializeOrderings, TriesEveryOrderingInTurnSpacedAsTheVerbalizersRead) {
  EXPECT_EQ(
      serialize_orderings({TaggedEntry::group(
          "tokens", {TaggedEntry::group("cardinal", {TaggedEntry::text("integer", "five")})})}),
      Strings{" tokens {  cardinal { integer: \"five\"  }  } "});
  EXPECT_EQ(serialize_orderings({text("a"), text("b"), text("c")}),
            (Strings{"a: \"a\" b: \"b\" c: \"c\" ", "a: \"a\" c: \"c\" b: \"b\" ",
                     "b: \"b\" a: \"a\" c: \"c\" ", "b: \"b\" c: \"c\" a: \"a\" ",
                     "c: \"c\" a: \"a\" b: \"b\" ", "c: \"c\" b: \"b\" a: \"a\" "}));
  // A group's own orderings vary fastest.
  EXPECT_EQ(
      serialize_orderings({TaggedEntry::group("g", {text("a"), text("b")}), text("c")}),
      (Strings{" g { a: \"a\" b: \"b\"  } c: \"c\" ", " g { b: \"b\" a: \"a\"  } c: \"c\" ",
               "c: \"c\"  g { a: \"a\" b: \"b\"  } ", "c: \"c\"  g { b: \"b\" a: \"a\"  } "}));
  EXPECT_EQ(serialize_orderings({}), Strings{""});
}

TEST(SerializeOrderings, AFixedOrderMarkerLeavesOnlyTheOwnOrder) {
  EXPECT_EQ(serialize_orderings({text("b"), TaggedEntry::fixedOrder(), text("a")}),
            Strings{"b: \"b\" preserve_order: true a: \"a\" "});
}

TEST(SerializeOrderings, ALargeTokenIsCutToTheFirstSerializations) {
  std::vector<TaggedEntry> nine;
  for (char key = 'a'; key < 'j'; ++key) nine.push_back(text(std::string(1, key)));
  const auto flat = serialize_orderings(nine);
  ASSERT_EQ(flat.size(), kMaxSerializations);
  EXPECT_EQ(flat.front(),
            "a: \"a\" b: \"b\" c: \"c\" d: \"d\" e: \"e\" f: \"f\" g: \"g\" h: \"h\" i: \"i\" ");

  // Nested groups multiply their orderings: 4! x 4! x 2 here.
  std::vector<TaggedEntry> four(nine.begin(), nine.begin() + 4);
  const auto nested =
      serialize_orderings({TaggedEntry::group("x", four), TaggedEntry::group("y", four)});
  EXPECT_EQ(nested.size(), kMaxSerializations);
}

}  // namespace serialize_orderings_test
}  // namespace textnorm
