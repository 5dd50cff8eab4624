#include "app/dictation/typed_text_join.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sayl {
namespace {

TEST(TypedTextJoinTest, APieceNeitherDoublesASpaceNorStartsWithOne) {
  struct Case {
    std::string typed;
    std::string piece;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Hello ", " world", "world"},
      {"Hello ", "world", "world"},
      {"Hello", " world", " world"},
      {"Hello,", " world", " world"},
      {"", " Hello", "Hello"},
      {"  ", "\t Hello ", "Hello "},
      {"Hello\n", " world", "world"},
      // A line break is the user's, not a stray space.
      {"", "\nHello", "\nHello"},
      {"Hello ", " ", ""},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(pieceAfterTypedText(test.typed, test.piece), test.expected)
        << "'" << test.typed << "' + '" << test.piece << "'";
  }
}

TEST(TypedTextJoinTest, TheRemainderFollowsTheTypedTextWithOneSpace) {
  EXPECT_EQ(joinTypedText("Hello world ", " how are you"),
            (TypedTextJoin{"Hello world how are you", "how are you"}));
  EXPECT_EQ(joinTypedText("Hello world", " how are you"),
            (TypedTextJoin{"Hello world how are you", " how are you"}));
  EXPECT_EQ(joinTypedText("Hello world.", ""), (TypedTextJoin{"Hello world.", ""}));
}

}  // namespace
}  // namespace sayl
