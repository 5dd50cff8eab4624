#include "textnorm/src/fst/driver/parse_tagged.h"

#include <gtest/gtest.h>

namespace textnorm {
namespace parse_tagged_test {

using Entries = std::vector<TaggedEntry>;

TaggedEntry token(Entries entries) { return TaggedEntry::group("tokens", std::move(entries)); }

TEST(ParseTagged, ReadsTheTaggedTokenText) {
  const struct {
    const char* what;
    std::string tagged;
    Entries expected;
  } cases[] = {
      {"a name and a class, spaced as classifiers write them",
       " tokens { name: \"I\"  } tokens {  cardinal { integer: \"five\"  }  } ",
       {token({TaggedEntry::text("name", "I")}),
        token({TaggedEntry::group("cardinal", {TaggedEntry::text("integer", "five")})})}},
      {"a quotation mark not followed by a space stays in the value",
       "tokens { name: \"a\"b\" }",
       {token({TaggedEntry::text("name", "a\"b")})}},
      {"the fixed-order marker",
       "date { month: \"may\" preserve_order: true day: \"fifth\" }",
       {TaggedEntry::group("date", {TaggedEntry::text("month", "may"), TaggedEntry::fixedOrder(),
                                    TaggedEntry::text("day", "fifth")})}},
      {"any White_Space between the parts",
       "tokens\u3000{\nname:\u00A0\"x\" \t}",
       {token({TaggedEntry::text("name", "x")})}},
      {"a value the text ends inside", "name: \"abc", {TaggedEntry::text("name", "abc")}},
      {"the rest after what cannot be followed is left out",
       "tokens { name: \"a\" } !!! tokens { name: \"b\" }",
       {token({TaggedEntry::text("name", "a")})}},
  };
  for (const auto& [what, tagged, expected] : cases) {
    EXPECT_EQ(parse_tagged(tagged), expected) << what;
  }
}

TEST(ParseTagged, GroupsNestedBeyondTheLimitAreLeftOutWithoutExhaustingTheStack) {
  std::string deep;
  for (int i = 0; i < 1000000; ++i) deep += "a { ";
  const auto entries = parse_tagged(deep);
  int depth = 0;
  for (const Entries* level = &entries; !level->empty(); level = &level->front().entries) ++depth;
  EXPECT_LT(depth, kMaxTaggedNesting);
}

}  // namespace parse_tagged_test
}  // namespace textnorm
