#include "app/shell/sayl_macos_app_startup.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/async/detached_task.h"
#include "platform/async/one_shot.h"
#include "platform/async/testing/virtual_time.h"

namespace sayl {
namespace {

// The start-up steps over a log of what ran; the prewarm waits until the test lets it finish.
class StartupTaskTest : public ::testing::Test {
 protected:
  StartupSteps steps(bool showDockIcon) {
    return StartupSteps{
        .showDockIcon = showDockIcon,
        .becomeAccessory = [this] { ran.push_back("accessory"); },
        .applyAppearance = [this] { ran.push_back("appearance"); },
        .startCloudSync = [this] { ran.push_back("cloudSync"); },
        .startCoordinator = [this] { ran.push_back("coordinator"); },
        .primeCapture = [this]() -> QCoro::Task<void> {
          ran.push_back("prime");
          co_await primeDone.value();
          ran.push_back("primed");
        },
        .prewarmSelectedModel = [this]() -> QCoro::Task<void> {
          ran.push_back("prewarm");
          co_await prewarmDone.value();
          ran.push_back("prewarmed");
        },
    };
  }

  std::vector<std::string> ran;
  platform::async::OneShot<void> primeDone;
  platform::async::OneShot<void> prewarmDone;
};

struct OrderCase {
  const char* name;
  bool showDockIcon;
  std::vector<std::string> expected;

  friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};

class StartupOrderTest : public StartupTaskTest, public ::testing::WithParamInterface<OrderCase> {};

// Neither waits for the other: a priming that hangs does not hold the prewarm back, and the task
// ends with the prewarm.
TEST_P(StartupOrderTest, RunsItsStepsInOrderWithPrimingAndPrewarmSideBySide) {
  auto task = platform::async::DetachedTask<void>::start(
      [this] { return runStartupTask(steps(GetParam().showDockIcon)); });
  platform::async::testing::settle();

  EXPECT_EQ(ran, GetParam().expected);
  EXPECT_FALSE(task.isFinished());

  prewarmDone.trySet();
  platform::async::testing::settle();
  EXPECT_TRUE(task.isFinished());
  EXPECT_EQ(ran.back(), "prewarmed");

  primeDone.trySet();
  platform::async::testing::settle();
  EXPECT_EQ(ran.back(), "primed");
}

INSTANTIATE_TEST_SUITE_P(
    DockIcon, StartupOrderTest,
    ::testing::Values(
        OrderCase{"Shown", true, {"appearance", "cloudSync", "coordinator", "prime", "prewarm"}},
        OrderCase{"Hidden",
                  false,
                  {"accessory", "appearance", "cloudSync", "coordinator", "prime", "prewarm"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sayl
