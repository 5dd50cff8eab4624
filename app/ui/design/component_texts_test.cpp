#include "app/ui/design/component_texts.h"

#include <gtest/gtest.h>

namespace sayl {
namespace component_texts_test {

TEST(ComponentTexts, TheDownloadRingSpinsUntilTwoPercentAndReadsWholePercentages) {
  const struct {
    double progress;
    bool stalled;
    bool spins;
    const char* value;
  } cases[] = {
      {0.019, false, true, "Preparing"},  {0, false, true, "Preparing"},
      {-1, false, true, "Preparing"},     {0.02, false, false, "2 percent"},
      {0.5, false, false, "50 percent"},  {0.999, false, false, "99 percent"},
      {1.5, false, false, "100 percent"}, {0.8, true, true, "Stalled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progress);
    EXPECT_EQ(downloadRingIsIndeterminate(c.progress, c.stalled), c.spins);
    EXPECT_EQ(downloadRingValue(c.progress, c.stalled), QString::fromLatin1(c.value));
  }
}

TEST(ComponentTexts, ARatingReadsItsQualityAndScore) {
  EXPECT_EQ(ratingLabel(QStringLiteral("Speed"), 4, 5), QStringLiteral("Speed: 4 of 5"));
}

}  // namespace component_texts_test
}  // namespace sayl
