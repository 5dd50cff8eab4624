#include "platform/desktop/x11/x11_selection_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/x11_clipboard_owner.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/testing/wait_until.h"

namespace platform::desktop {
namespace {

using platform::testing::waitUntil;

const auto* const kProbeEnvironment = testing::useX11TestEnvironment();

// Patient enough that only the answers themselves move the probe on.
constexpr auto kPatient = std::chrono::hours(1);

// A write through another client that takes the selection over (XWayland's window manager, for
// the compositor's clipboard) may have taken it by the time the probe is asked: its notice is the
// one the probe goes on from, not one thrown away with earlier ones.
TEST(X11SelectionProbeTest, AnOwnerChangeBeforeTheAskIsTheOneWaitedFor) {
  const testing::TestWindow window;
  const auto probe = X11SelectionProbe::open(nullptr, "CLIPBOARD", kPatient);
  ASSERT_NE(probe, nullptr);
  probe->forgetOwnerChanges();
  const auto mirror = testing::X11ClipboardOwner::withFormats(0, {"mirrored"});
  probe->ask(true);
  EXPECT_TRUE(waitUntil([&] { return probe->answered(); }, "the new owner's answer"));
}

// Nobody owns the selection, and the server refuses the request at once: that is its answer.
TEST(X11SelectionProbeTest, ARefusalIsAnAnswer) {
  const auto probe = X11SelectionProbe::open(nullptr, "SECONDARY", kPatient);
  ASSERT_NE(probe, nullptr);
  probe->ask();
  EXPECT_TRUE(waitUntil([&] { return probe->answered(); }, "the refusal"));
}

}  // namespace
}  // namespace platform::desktop
