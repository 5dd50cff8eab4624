#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock/virtual_clock.h"
#include "platform/store/testing/test_disk.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/event_wait.h"
#include "platform/testing/file_replacements.h"
#include "platform/testing/temporary_folder.h"

namespace platform::store {
namespace {

using namespace std::chrono_literals;

constexpr clock::Duration kDelay = 500ms;

// A store that writes behind its changes, on a virtual clock, with the writes of its file counted
// as they reach the disk.
class UserDefaultsWriteBehindTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return folder_ / "defaults.json"; }
  int writes() { return replacements_.count("defaults.json"); }
  ::testing::AssertionResult writesReach(int count) {
    return platform::testing::pollUntil([&] { return writes() >= count; },
                                        std::to_string(count) + " writes of the settings file");
  }
  std::optional<std::int64_t> storedOnDisk(const std::string& key) const {
    const std::optional<DefaultsValue> value = UserDefaults(file()).object(key);
    if (!value) return std::nullopt;
    return std::get<std::int64_t>(value->storage);
  }

  platform::testing::TemporaryFolder folder_;
  platform::testing::FileReplacements replacements_{folder_.path()};
  clock::VirtualClock clock_;
  testing::TestDisk disk_;
};

TEST_F(UserDefaultsWriteBehindTest, ARunOfChangesWithinTheDelayIsOneWriteOfTheLastValue) {
  UserDefaults store(file(), WriteBehind{clock_, kDelay});
  for (std::int64_t value = 1; value <= 100; ++value) {
    store.set("typed", value);
    EXPECT_EQ(store.integerForKey("typed"), value);
    clock_.advance(4ms);
  }
  EXPECT_EQ(writes(), 0);

  clock_.advance(kDelay - 400ms);
  ASSERT_TRUE(writesReach(1));
  EXPECT_EQ(storedOnDisk("typed"), 100);
  EXPECT_EQ(writes(), 1);
}

TEST_F(UserDefaultsWriteBehindTest, ChangesThatKeepComingAreWrittenOncePerDelay) {
  UserDefaults store(file(), WriteBehind{clock_, kDelay});
  // Two and a half seconds of keystrokes 5 ms apart: each delay that passes while they keep
  // coming brings one write of its own, with no flush or end of the store to help it.
  constexpr auto kApart = 5ms;
  int due = 0;
  for (std::int64_t value = 1; value <= 500; ++value) {
    store.set("typed", value);
    clock_.advance(kApart);
    if ((value * kApart) % kDelay == clock::Duration::zero()) {
      ASSERT_TRUE(writesReach(++due)) << "at keystroke " << value;
      EXPECT_EQ(writes(), due);
    }
  }
  EXPECT_EQ(due, 2500ms / kDelay);
  EXPECT_EQ(storedOnDisk("typed"), 500);
}

TEST_F(UserDefaultsWriteBehindTest, AChangeAfterAWriteIsWrittenInTheNextRound) {
  UserDefaults store(file(), WriteBehind{clock_, kDelay});
  store.set("typed", 1);
  clock_.advance(kDelay);
  ASSERT_TRUE(writesReach(1));
  store.set("typed", 2);
  EXPECT_EQ(storedOnDisk("typed"), 1);
  clock_.advance(kDelay);
  ASSERT_TRUE(writesReach(2));
  EXPECT_EQ(storedOnDisk("typed"), 2);
}

TEST_F(UserDefaultsWriteBehindTest, NothingIsLostWhenTheStoreEndsBeforeTheDelay) {
  struct Ending {
    const char* name;
    bool flushFirst;
  };
  for (const Ending ending : {Ending{"flushed", true}, Ending{"destroyed", false}}) {
    SCOPED_TRACE(ending.name);
    const int before = writes();
    {
      UserDefaults store(file(), WriteBehind{clock_, kDelay});
      store.set(ending.name, 7);
      if (ending.flushFirst) {
        store.flush();
        EXPECT_EQ(writes(), before + 1);
      }
    }
    EXPECT_EQ(writes(), before + 1);
    EXPECT_EQ(storedOnDisk(ending.name), 7);
  }
}

TEST_F(UserDefaultsWriteBehindTest, ObserversHearOfAChangeBeforeItIsWritten) {
  UserDefaults store(file(), WriteBehind{clock_, kDelay});
  std::vector<std::string> heard;
  const auto observation =
      store.observe("watched", [&heard](const std::string& key) { heard.push_back(key); });
  store.set("watched", 1);
  store.remove("watched");
  EXPECT_EQ(heard, (std::vector<std::string>{"watched", "watched"}));
  EXPECT_EQ(writes(), 0);
}

// A save the disk refused stays to be written: by the writer's next try, by a flush, or as the
// store ends, whichever comes first.
TEST_F(UserDefaultsWriteBehindTest, ASaveTheDiskRefusedIsWrittenByTheNextTry) {
  struct Ending {
    const char* name;
    std::function<void(std::unique_ptr<UserDefaults>&)> end;
  };
  const std::vector<Ending> endings = {
      {"retried",
       [this](auto&) {
         ASSERT_TRUE(platform::testing::pollUntil(
             [&] { return clock_.nextAlarmDeadline().has_value(); }, "the next try to be set"));
         const int before = writes();
         clock_.advanceTo(*clock_.nextAlarmDeadline());
         ASSERT_TRUE(writesReach(before + 1));
       }},
      {"flushed", [](auto& store) { store->flush(); }},
      {"ended", [](auto& store) { store.reset(); }},
  };
  std::int64_t value = 0;
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    auto store =
        std::make_unique<UserDefaults>(file(), WriteBehind{clock_, kDelay, disk_.writer()});
    disk_.setFailing(true);
    store->set("kept", ++value);
    const int refused = disk_.refusedWrites();
    clock_.advance(kDelay);
    ASSERT_TRUE(disk_.refusedWritesReach(refused + 1));
    EXPECT_NE(storedOnDisk("kept"), value);
    disk_.setFailing(false);
    ending.end(store);
    EXPECT_EQ(storedOnDisk("kept"), value);
  }
}

}  // namespace
}  // namespace platform::store
