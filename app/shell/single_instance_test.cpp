#include "app/shell/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

TEST(SingleInstance, SecondInstanceIsRefusedAndActivatesTheFirst) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/sayl";
  SingleInstance first(folder);
  ASSERT_TRUE(first.acquire());
  EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

  SingleInstance second(folder);
  EXPECT_FALSE(second.acquire());

  QSignalSpy activations(&first, &SingleInstance::activationRequested);
  EXPECT_TRUE(second.notifyRunningInstance());
  EXPECT_TRUE(platform::testing::waitUntil([&] { return activations.count() > 0; },
                                           "the activation request"));
}

TEST(SingleInstance, LockIsFreeAgainOnceTheHolderIsGone) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/sayl";
  {
    SingleInstance first(folder);
    ASSERT_TRUE(first.acquire());
  }
  SingleInstance next(folder);
  EXPECT_TRUE(next.acquire());
}

TEST(SingleInstance, NoRunningInstanceToNotify) {
  QTemporaryDir dir;
  SingleInstance lone(dir.path() + "/sayl");
  EXPECT_FALSE(lone.notifyRunningInstance());
}

}  // namespace
}  // namespace sayl
