#include "app/ui/main/transcript_copy.h"

#include <gtest/gtest.h>

#include "platform/desktop/testing/fake_pasteboard.h"

namespace sayl {
namespace transcript_copy_test {

using platform::desktop::testing::FakePasteboard;

// A clipboard that loses what is written to it, as one without an owner does.
class DroppingPasteboard : public FakePasteboard {
 public:
  void setString(std::string_view) override {}
};

// A clipboard manager that rewrites what it is given.
class RewritingPasteboard : public FakePasteboard {
 public:
  void setString(std::string_view text) override {
    FakePasteboard::setString(std::string(text) + " ");
  }
};

TEST(TranscriptCopy, SaysCopiedOnlyWhenTheClipboardReadsTheTextBack) {
  FakePasteboard working;
  EXPECT_EQ(copyTranscript(working, "Hello there"), (CopyFeedback{true, QStringLiteral("Copied")}));
  EXPECT_EQ(working.string(), "Hello there");

  DroppingPasteboard dropping;
  dropping.copyFromElsewhere("older text");
  EXPECT_EQ(copyTranscript(dropping, "Hello there"),
            (CopyFeedback{false, QStringLiteral("Copy failed")}))
      << "an older clipboard content is no copy of the transcript";

  RewritingPasteboard rewriting;
  EXPECT_FALSE(copyTranscript(rewriting, "Hello there").copied);

  FakePasteboard empty;
  EXPECT_TRUE(copyTranscript(empty, "").copied) << "an empty text reads back as empty";
}

}  // namespace transcript_copy_test
}  // namespace sayl
