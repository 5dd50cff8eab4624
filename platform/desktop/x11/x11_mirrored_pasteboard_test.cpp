#include "platform/desktop/x11/x11_mirrored_pasteboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/desktop/testing/fake_pasteboard.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/desktop/testing/xvfb_server.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/wait_until.h"

namespace platform::desktop {
namespace {

using platform::testing::waitUntil;

const auto* const kMirrorEnvironment = testing::useX11TestEnvironment();

// XWayland ends, and a compositor starts it anew: the next write is waited for on the X server
// that came in its place, and while none answers, the clipboard's word alone counts.
TEST(X11MirroredPasteboardTest, ALostXServerIsReachedAgainOrStoodAsideFrom) {
  auto server = std::make_unique<testing::XvfbServer>();
  platform::testing::ScopedEnvironment environment("DISPLAY", server->display());
  const std::unique_ptr<Pasteboard> mirrored =
      X11MirroredPasteboard::wrap(std::make_unique<testing::FakePasteboard>(), "CLIPBOARD");
  const auto servedOnceWritten = [&](const std::string& text) {
    mirrored->setString(text);
    return waitUntil([&] { return mirrored->serves(text); }, "the write to be served");
  };
  ASSERT_TRUE(servedOnceWritten("before"));

  server.reset();
  // On a display of its own: another test's server may take the number the first one left.
  server = std::make_unique<testing::XvfbServer>();
  environment.set("DISPLAY", server->display());
  EXPECT_TRUE(servedOnceWritten("on the server that came back"));

  server.reset();
  EXPECT_TRUE(servedOnceWritten("with no server"));
}

}  // namespace
}  // namespace platform::desktop
