#include "platform/store/base64.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/testing/bytes.h"

namespace platform::store {
namespace {

using platform::testing::bytesOf;

struct Vector {
  const char* data;
  const char* base64;
};

class Base64VectorTest : public ::testing::TestWithParam<Vector> {};

TEST_P(Base64VectorTest, EncodesAndDecodesTheRfcVectors) {
  EXPECT_EQ(base64Encode(bytesOf(GetParam().data)), GetParam().base64);
  EXPECT_EQ(base64Decode(GetParam().base64), bytesOf(GetParam().data));
}

// The test vectors of RFC 4648, section 10.
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64VectorTest,
                         ::testing::Values(Vector{"", ""}, Vector{"f", "Zg=="},
                                           Vector{"fo", "Zm8="}, Vector{"foo", "Zm9v"},
                                           Vector{"foob", "Zm9vYg=="}, Vector{"fooba", "Zm9vYmE="},
                                           Vector{"foobar", "Zm9vYmFy"}));

TEST(Base64Test, EveryByteValueRoundTrips) {
  DefaultsData all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<std::uint8_t>(byte));
  EXPECT_EQ(base64Decode(base64Encode(all)), all);
}

class Base64InvalidTest : public ::testing::TestWithParam<std::string> {};

TEST_P(Base64InvalidTest, TextThatIsNotPaddedBase64IsRefused) {
  EXPECT_EQ(base64Decode(GetParam()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Texts, Base64InvalidTest,
                         ::testing::Values("Zg", "Zg=", "Zm9v!A==", "Zg==Zg==", "=Zg=", "Z===",
                                           "Zm 9", "Zm9v\n"));

}  // namespace
}  // namespace platform::store
