#include "platform/net/basic_authorization.h"

#include <gtest/gtest.h>

namespace platform::net {
namespace {

TEST(BasicAuthorizationTest, EncodesUserColonPasswordInBase64) {
  const struct {
    const char* user;
    const char* password;
    const char* header;
  } cases[] = {
      {"Aladdin", "open sesame", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},  // RFC 7617
      {"user", "", "Basic dXNlcjo="},
      {"", "", "Basic Og=="},
      {"test", "123\xC2\xA3", "Basic dGVzdDoxMjPCow=="},  // RFC 7617, UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(basicAuthorization(c.user, c.password), c.header) << c.user;
  }
}

}  // namespace
}  // namespace platform::net
