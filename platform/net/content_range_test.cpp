#include "platform/net/content_range.h"

#include <gtest/gtest.h>

namespace platform::net {
namespace {

TEST(ContentRangeTest, ReadsOnlyTheExactFormOfARange) {
  const struct {
    const char* value;
    std::optional<ContentRange> range;
  } cases[] = {
      {"bytes 1024-2047/2048", ContentRange{1024, 2047, 2048}},
      {"bytes 0-0/1", ContentRange{0, 0, 1}},
      {"bytes 7-16/*", ContentRange{7, 16, std::nullopt}},
      {"BYTES  7-16/5000", ContentRange{7, 16, 5000}},
      {"bytes 9223372036854775806-9223372036854775806/9223372036854775807",
       ContentRange{9223372036854775806, 9223372036854775806, 9223372036854775807}},
      // An unsatisfiable range's form, and anything not quite a range.
      {"bytes */2048", std::nullopt},
      {"bytes 0-1023/1024x", std::nullopt},
      {"bytes 0-1023/1023", std::nullopt},
      {"bytes 10-9/100", std::nullopt},
      {"bytes -1-5/10", std::nullopt},
      {"bytes +1-5/10", std::nullopt},
      {"bytes 1-+5/10", std::nullopt},
      {"bytes 0-99999999999999999999/*", std::nullopt},
      {"bytes0-1/2", std::nullopt},
      {"items 0-1/2", std::nullopt},
      {"bytes 0-1", std::nullopt},
      {"bytes 0-1/", std::nullopt},
      {"bytes", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseContentRange(c.value), c.range) << c.value;
  }
  EXPECT_EQ(parseContentRange("bytes 1024-2047/2048")->length(), 1024);
}

}  // namespace
}  // namespace platform::net
