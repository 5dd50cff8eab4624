#include "platform/uuid/uuid.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

const Uuid ruleID = *Uuid::fromString("04db3a92-6cea-44ac-9d00-c6043f0124d5");

TEST(UuidTest, ReadsEitherCaseAndWritesUpperCase) {
  EXPECT_EQ(ruleID.uuidString(), "04DB3A92-6CEA-44AC-9D00-C6043F0124D5");
  EXPECT_EQ(Uuid::fromString("04DB3A92-6CEA-44AC-9D00-C6043F0124D5"), ruleID);
  for (const char* bad :
       {"", "04db3a92-6cea-44ac-9d00-c6043f0124d", "04db3a92x6cea-44ac-9d00-c6043f0124d5",
        "04db3a92-6cea-44ac-9d00-c6043f0124dg"}) {
    EXPECT_EQ(Uuid::fromString(bad), std::nullopt) << bad;
  }
  EXPECT_NE(Uuid::random(), Uuid::random());
  EXPECT_EQ(Uuid::random().uuidString()[14], '4');
}

}  // namespace
}  // namespace platform
