#include "app/history/cloud_settings_sync.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/history/synced_payload.h"
#include "app/text/text_cleanup_manager.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/clock/virtual_clock.h"
#include "platform/store/key_value_store.h"
#include "platform/store/testing/test_disk.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/event_wait.h"
#include "platform/testing/file_replacements.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::store::KeyValueStore;
using platform::store::UserDefaults;

const std::string kSnippetsKey = "sayl.sync.snippets.v1";
const std::string kRulesKey = "sayl.sync.customRules.v1";
const std::string kVariantKey = "sayl.sync.spellingVariant.v1";

Snippet snippet(const std::string& trigger, std::optional<platform::Uuid> id = std::nullopt) {
  return Snippet{id.value_or(platform::Uuid::random()), true, trigger, trigger + " expanded"};
}

std::vector<std::string> triggers(const std::vector<Snippet>& snippets) {
  std::vector<std::string> result;
  for (const Snippet& item : snippets) result.push_back(item.trigger);
  return result;
}

// Runs the event loop until `done` holds (the folder's changes arrive through the kernel's file
// watch).
::testing::AssertionResult processEventsUntil(const std::function<bool()>& done) {
  return platform::testing::waitUntil(done, "the synced folder's change to arrive");
}

void settle() {
  for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
}

// One of the user's machines: its own settings file, text settings and clock, and its own view
// of the shared folder.
struct Machine {
  Machine(const fs::path& root, const std::string& name, const fs::path& sharedFolder)
      : defaults(root / (name + "-defaults.json")),
        manager(defaults),
        store(sharedFolder),
        sync(manager, store, defaults, [this] { return dateFromSecondsSince1970(clock); }) {}

  double stamp(const std::string& key) { return defaults.doubleForKey("sync.lastApplied." + key); }
  bool hasStamp(const std::string& key) { return defaults.contains("sync.lastApplied." + key); }

  UserDefaults defaults;
  TextCleanupManager manager;
  KeyValueStore store;
  double clock = 1'000;
  CloudSettingsSync sync;
};

class CloudSettingsSyncTest : public ::testing::Test {
 protected:
  CloudSettingsSyncTest() : shared_(folder_.path() / "shared") {}

  std::unique_ptr<Machine> machine(const std::string& name) {
    return std::make_unique<Machine>(folder_.path(), name, shared_);
  }

  // What the shared folder holds, read by a store of its own.
  std::optional<SyncedItemsPayload<Snippet>> sharedSnippets() {
    KeyValueStore reader(shared_);
    const auto data = reader.data(kSnippetsKey);
    return data ? decodeSyncedItemsPayload<Snippet>(*data) : std::nullopt;
  }
  std::optional<SyncedValuePayload> sharedVariant() {
    KeyValueStore reader(shared_);
    const auto data = reader.data(kVariantKey);
    return data ? decodeSyncedValuePayload(*data) : std::nullopt;
  }

  // A document written by some other machine.
  void writeShared(const std::string& key, const std::string& document) {
    KeyValueStore(shared_).setData(key,
                                   std::vector<std::uint8_t>(document.begin(), document.end()));
  }

  platform::testing::TemporaryFolder folder_;
  fs::path shared_;
};

TEST_F(CloudSettingsSyncTest, FirstSyncPutsRemoteItemsFirstThenNewLocalOnesAndWritesThemBack) {
  const platform::Uuid sharedId = platform::Uuid::random();
  auto first = machine("first");
  first->manager.setSnippets({snippet("B'", sharedId), snippet("C")});
  first->manager.saveSnippets();
  first->sync.start();
  ASSERT_EQ(triggers(sharedSnippets()->items), (std::vector<std::string>{"B'", "C"}));

  auto second = machine("second");
  second->clock = 2'000;
  second->manager.setSnippets({snippet("A"), snippet("B", sharedId)});
  second->sync.start();

  EXPECT_EQ(triggers(second->manager.snippets()), (std::vector<std::string>{"B'", "C", "A"}));
  const auto written = sharedSnippets();
  EXPECT_EQ(written->items, second->manager.snippets());
  EXPECT_EQ(written->updatedAt, 2'000);
  EXPECT_EQ(second->stamp(kSnippetsKey), 2'000);

  // The merged list reaches the first machine through the folder.
  ASSERT_TRUE(processEventsUntil([&] { return first->manager.snippets().size() == 3; }));
  EXPECT_EQ(first->manager.snippets(), second->manager.snippets());
}

TEST_F(CloudSettingsSyncTest, ANewerDocumentWinsAndOneAsOldAsTheStampIsIgnored) {
  auto first = machine("first");
  auto second = machine("second");
  first->sync.start();
  second->sync.start();

  first->clock = 5'000;
  first->manager.upsertSnippet(snippet("from first"));
  ASSERT_TRUE(processEventsUntil([&] { return second->manager.snippets().size() == 1; }));
  EXPECT_EQ(second->stamp(kSnippetsKey), 5'000);

  const Snippet late = snippet("same time");
  writeShared(kSnippetsKey, encodeSyncedItemsPayload(SyncedItemsPayload<Snippet>{5'000, {late}}));
  second->store.synchronize();
  settle();
  EXPECT_EQ(triggers(second->manager.snippets()), std::vector<std::string>{"from first"});

  writeShared(kSnippetsKey,
              encodeSyncedItemsPayload(SyncedItemsPayload<Snippet>{5'000.25, {late}}));
  ASSERT_TRUE(processEventsUntil([&] {
    return triggers(second->manager.snippets()) == std::vector<std::string>{"same time"};
  }));
  EXPECT_EQ(second->stamp(kSnippetsKey), 5'000.25);
}

TEST_F(CloudSettingsSyncTest, ApplyingARemoteListSavesItButWritesNothingBack) {
  auto first = machine("first");
  auto second = machine("second");
  first->sync.start();
  second->sync.start();
  QSignalSpy applying(&second->sync, &CloudSettingsSync::isApplyingRemoteChanged);

  first->clock = 3'000;
  second->clock = 9'000;
  first->manager.upsertSnippet(snippet("remote"));
  ASSERT_TRUE(processEventsUntil([&] { return second->manager.snippets().size() == 1; }));
  second->store.synchronize();
  settle();

  EXPECT_EQ(sharedSnippets()->updatedAt, 3'000);
  EXPECT_EQ(second->stamp(kSnippetsKey), 3'000);
  EXPECT_FALSE(second->sync.isApplyingRemote());
  EXPECT_EQ(applying.count(), 2);
  // The manager saved the applied list in the second machine's settings.
  UserDefaults reread(folder_.path() / "second-defaults.json");
  EXPECT_EQ(TextCleanupManager(reread).snippets(), second->manager.snippets());
}

TEST_F(CloudSettingsSyncTest, TwoSavesInOneMillisecondGetStampsAMillisecondApart) {
  auto only = machine("only");
  only->sync.start();
  only->clock = 7'000;
  only->manager.upsertSnippet(snippet("one"));
  const double firstTime = sharedSnippets()->updatedAt;
  only->manager.upsertSnippet(snippet("two"));
  const double secondTime = sharedSnippets()->updatedAt;
  EXPECT_EQ(firstTime, 7'000);
  EXPECT_NEAR(secondTime - firstTime, 0.001, 1e-9);
  EXPECT_EQ(only->stamp(kSnippetsKey), secondTime);
}

TEST_F(CloudSettingsSyncTest, OnlyTheSettingsNamedByAChangeAreReconciled) {
  auto first = machine("first");
  auto second = machine("second");
  first->sync.start();
  second->sync.start();

  // A newer rules document the second machine has not been told about.
  const TextCleanupRule rule{platform::Uuid::random(), "\\bbasically\\b", true, false,
                             std::nullopt};
  const std::string rules =
      encodeSyncedItemsPayload(SyncedItemsPayload<TextCleanupRule>{99'999, {rule}});
  second->store.setData(kRulesKey, std::vector<std::uint8_t>(rules.begin(), rules.end()));

  writeShared("some.unknown.key", "{}");
  first->clock = 4'000;
  first->manager.upsertSnippet(snippet("told"));
  ASSERT_TRUE(processEventsUntil([&] { return second->manager.snippets().size() == 1; }));
  EXPECT_TRUE(second->manager.customRules().empty());
}

struct VariantCase {
  const char* name;
  std::optional<std::string> remote;  // the shared document's value, none for no document
  SpellingVariant local;
  SpellingVariant expected;
  bool pushes;
};

void PrintTo(const VariantCase& variantCase, std::ostream* out) { *out << variantCase.name; }

class FirstVariantSyncTest : public CloudSettingsSyncTest,
                             public ::testing::WithParamInterface<VariantCase> {};

TEST_P(FirstVariantSyncTest, AnAutomaticChoiceAdoptsTheRemoteOneAnyOtherReplacesIt) {
  const VariantCase& variantCase = GetParam();
  if (variantCase.remote) {
    writeShared(kVariantKey,
                encodeSyncedValuePayload(SyncedValuePayload{8'000, *variantCase.remote}));
  }
  auto device = machine("device");
  device->manager.setSpellingVariant(variantCase.local);
  device->clock = 1'500;
  device->sync.start();

  EXPECT_EQ(device->manager.spellingVariant(), variantCase.expected);
  const auto shared = sharedVariant();
  ASSERT_TRUE(shared.has_value());
  if (variantCase.pushes) {
    EXPECT_EQ(*shared, (SyncedValuePayload{1'500, std::string(rawValue(variantCase.local))}));
    EXPECT_EQ(device->stamp(kVariantKey), 1'500);
  } else {
    EXPECT_EQ(*shared, (SyncedValuePayload{8'000, *variantCase.remote}));
    EXPECT_EQ(device->stamp(kVariantKey), 8'000);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, FirstVariantSyncTest,
    ::testing::Values(VariantCase{"AutomaticAdoptsBritish", "british", SpellingVariant::automatic,
                                  SpellingVariant::british, false},
                      VariantCase{"AmericanReplacesBritish", "british", SpellingVariant::american,
                                  SpellingVariant::american, true},
                      VariantCase{"InvalidRemoteIsOverwritten", "klingon",
                                  SpellingVariant::automatic, SpellingVariant::automatic, true},
                      VariantCase{"NoRemoteIsWritten", std::nullopt, SpellingVariant::british,
                                  SpellingVariant::british, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CloudSettingsSyncTest, AnInvalidVariantIsIgnoredOnceTheSettingHasSynced) {
  auto device = machine("device");
  device->sync.start();
  const double stamp = device->stamp(kVariantKey);
  writeShared(kVariantKey, encodeSyncedValuePayload(SyncedValuePayload{stamp + 10, "klingon"}));
  ASSERT_TRUE(processEventsUntil([&] { return sharedVariant()->value == "klingon"; }));
  device->store.synchronize();
  settle();
  EXPECT_EQ(device->manager.spellingVariant(), SpellingVariant::automatic);
  EXPECT_EQ(device->stamp(kVariantKey), stamp);
}

TEST_F(CloudSettingsSyncTest, AnUndecodableRemoteListIsReplacedOnTheFirstSync) {
  writeShared(kSnippetsKey, R"({"updatedAt":"yesterday","items":[]})");
  auto device = machine("device");
  device->manager.setSnippets({snippet("local")});
  device->sync.start();
  EXPECT_EQ(triggers(sharedSnippets()->items), std::vector<std::string>{"local"});
}

TEST_F(CloudSettingsSyncTest, WhileSwitchedOffNothingTravelsAndSwitchingOnTakesNewerDocuments) {
  auto first = machine("first");
  auto second = machine("second");
  first->sync.start();
  second->sync.start();
  second->sync.setIsEnabled(false);
  EXPECT_FALSE(
      UserDefaults(folder_.path() / "second-defaults.json").boolForKey("iCloudSyncEnabled"));

  second->clock = 2'000;
  second->manager.upsertSnippet(snippet("local while off"));
  second->manager.setSpellingVariant(SpellingVariant::american);
  EXPECT_TRUE(sharedSnippets()->items.empty());
  EXPECT_EQ(sharedVariant()->value, "automatic");

  first->clock = 3'000;
  first->manager.upsertSnippet(snippet("remote while off"));
  second->store.synchronize();
  settle();
  EXPECT_EQ(triggers(second->manager.snippets()), std::vector<std::string>{"local while off"});

  second->sync.setIsEnabled(true);
  EXPECT_EQ(triggers(second->manager.snippets()), std::vector<std::string>{"remote while off"});
  EXPECT_EQ(second->manager.spellingVariant(), SpellingVariant::american);
  EXPECT_EQ(sharedVariant()->value, "automatic");

  second->manager.setSpellingVariant(SpellingVariant::american);
  EXPECT_EQ(sharedVariant()->value, "american");
}

TEST_F(CloudSettingsSyncTest, AFirstSyncWritesWithTheLocalClockEvenUnderALaterRemoteTime) {
  auto first = machine("first");
  first->clock = 5'000;
  first->manager.setSnippets({snippet("first")});
  first->sync.start();

  auto second = machine("second");
  second->clock = 1'000;
  second->manager.setSnippets({snippet("second")});
  second->sync.start();
  EXPECT_EQ(sharedSnippets()->updatedAt, 1'000);
  EXPECT_EQ(sharedSnippets()->items.size(), 2u);

  first->store.synchronize();
  settle();
  EXPECT_EQ(triggers(first->manager.snippets()), std::vector<std::string>{"first"});

  second->clock = 6'000;
  second->manager.upsertSnippet(snippet("later"));
  ASSERT_TRUE(processEventsUntil([&] { return first->manager.snippets().size() == 3; }));
}

TEST_F(CloudSettingsSyncTest, TheSwitchIsReadAtCreationAndWrittenOnEveryAssignment) {
  UserDefaults defaults(folder_.path() / "defaults.json");
  TextCleanupManager manager(defaults);
  KeyValueStore store(shared_);
  EXPECT_TRUE(CloudSettingsSync(manager, store, defaults).isEnabled());
  defaults.set(CloudSettingsSync::enabledKey, false);
  CloudSettingsSync sync(manager, store, defaults);
  EXPECT_FALSE(sync.isEnabled());
  QSignalSpy changes(&sync, &CloudSettingsSync::isEnabledChanged);
  defaults.remove(CloudSettingsSync::enabledKey);
  sync.setIsEnabled(false);
  EXPECT_TRUE(defaults.contains(CloudSettingsSync::enabledKey));
  EXPECT_EQ(changes.count(), 0);
  EXPECT_FALSE(KeyValueStore(shared_).data(kSnippetsKey).has_value());
}

TEST_F(CloudSettingsSyncTest, AManagerOutlivingTheSyncCallsNothingOnIt) {
  auto device = machine("device");
  auto sync = std::make_unique<CloudSettingsSync>(device->manager, device->store, device->defaults,
                                                  [] { return dateFromSecondsSince1970(1); });
  sync->start();
  sync.reset();
  device->manager.upsertSnippet(snippet("after"));
  EXPECT_EQ(sharedSnippets()->items.size(), 0u);
}

// A machine whose synced documents are written behind their pushes by half a second of a virtual
// clock, as the application's are, with the writes of the shared snippets document counted as
// they reach the disk.
class CloudSettingsSyncWriteBehindTest : public CloudSettingsSyncTest {
 protected:
  static constexpr std::chrono::milliseconds kDelay{500};

  CloudSettingsSyncWriteBehindTest()
      : defaults_(folder_.path() / "delayed-defaults.json"),
        manager_(defaults_),
        store_(shared_, platform::store::WriteBehind{clock_, kDelay, disk_.writer()}),
        replacements_(shared_) {}

  std::unique_ptr<CloudSettingsSync> makeSync() {
    auto sync = std::make_unique<CloudSettingsSync>(
        manager_, store_, defaults_, [this] { return dateFromSecondsSince1970(now_); });
    sync->start();
    platform::async::testing::settle();
    return sync;
  }
  int snippetWrites() { return replacements_.count(*KeyValueStore::fileNameForKey(kSnippetsKey)); }
  ::testing::AssertionResult snippetWritesReach(int count) {
    return platform::testing::pollUntil([&] { return snippetWrites() >= count; },
                                        "the snippets document to be written");
  }
  // Five keystrokes in the trigger of one snippet, 5 ms apart on the store's virtual clock: each
  // is pushed into the store as it is saved, and none reaches the disk yet.
  void typeTrigger(const platform::Uuid& id) {
    std::string trigger;
    for (const char key : std::string("brbxy")) {
      trigger += key;
      manager_.upsertSnippet(snippet(trigger, id));
      clock_.advance(std::chrono::milliseconds(5));
    }
  }
  std::vector<std::string> pushedTriggers() {
    const auto data = store_.data(kSnippetsKey);
    const auto payload = data ? decodeSyncedItemsPayload<Snippet>(*data) : std::nullopt;
    return payload ? triggers(payload->items) : std::vector<std::string>{};
  }

  platform::clock::VirtualClock clock_;
  platform::store::testing::TestDisk disk_;
  double now_ = 1'000;  // the date, in seconds since 1970
  UserDefaults defaults_;
  TextCleanupManager manager_;
  KeyValueStore store_;
  platform::testing::FileReplacements replacements_;
};

TEST_F(CloudSettingsSyncWriteBehindTest, ARunOfSavesIsPushedAtEachSaveAndWrittenOnceAfterTheDelay) {
  const auto sync = makeSync();
  const int before = snippetWrites();
  typeTrigger(platform::Uuid::random());
  EXPECT_EQ(pushedTriggers(), std::vector<std::string>{"brbxy"});
  EXPECT_EQ(snippetWrites(), before);

  clock_.advance(kDelay);
  ASSERT_TRUE(snippetWritesReach(before + 1));
  EXPECT_EQ(triggers(sharedSnippets()->items), std::vector<std::string>{"brbxy"});
  EXPECT_EQ(sharedSnippets()->updatedAt,
            defaults_.doubleForKey("sync.lastApplied." + kSnippetsKey));
  EXPECT_EQ(snippetWrites(), before + 1);
}

TEST_F(CloudSettingsSyncWriteBehindTest, APushStillWaitingIsWrittenAtOnceOnAnExplicitSave) {
  const auto sync = makeSync();
  const int before = snippetWrites();
  typeTrigger(platform::Uuid::random());
  sync->writeNow();
  EXPECT_EQ(snippetWrites(), before + 1);
  EXPECT_EQ(sharedSnippets()->items, manager_.snippets());
  EXPECT_EQ(UserDefaults(folder_.path() / "delayed-defaults.json")
                .doubleForKey("sync.lastApplied." + kSnippetsKey),
            sharedSnippets()->updatedAt);
}

// The user's Save after the disk refused the push's write: what was pushed reaches the folder
// with the Save, not with a later try, nor never.
TEST_F(CloudSettingsSyncWriteBehindTest, AnExplicitSaveAfterARefusedWriteReachesTheFolderAtOnce) {
  const auto sync = makeSync();
  // The first sync's documents are in; the snippets' push alone waits for the writer.
  store_.flush();
  disk_.setFailing(true);
  typeTrigger(platform::Uuid::random());
  clock_.advance(kDelay);
  ASSERT_TRUE(disk_.refusedWritesReach(1));
  disk_.setFailing(false);
  sync->writeNow();
  ASSERT_TRUE(sharedSnippets());
  EXPECT_EQ(triggers(sharedSnippets()->items), std::vector<std::string>{"brbxy"});
}

// A save pushed while sync was on goes out, though sync is switched off before it is written.
TEST_F(CloudSettingsSyncWriteBehindTest, APushMadeBeforeSyncIsSwitchedOffStillGoesOut) {
  const auto sync = makeSync();
  const int before = snippetWrites();
  typeTrigger(platform::Uuid::random());
  sync->setIsEnabled(false);
  manager_.upsertSnippet(snippet("after"));
  clock_.advance(kDelay);
  ASSERT_TRUE(snippetWritesReach(before + 1));
  EXPECT_EQ(triggers(sharedSnippets()->items), std::vector<std::string>{"brbxy"});
}

// A list from another machine lands while this one's push still waits to be written: the newer
// of the two wins, as it would had the push been written at once.
TEST_F(CloudSettingsSyncWriteBehindTest, AListFromElsewhereMeetsAPushStillWaiting) {
  struct Meeting {
    const char* name;
    double remoteStamp;
    std::string kept;
  };
  for (const Meeting& meeting : {Meeting{"older than the save", 1'500, "typed here"},
                                 Meeting{"newer than the save", 3'000, "from elsewhere"}}) {
    SCOPED_TRACE(meeting.name);
    std::filesystem::remove(shared_ / *KeyValueStore::fileNameForKey(kSnippetsKey));
    defaults_.remove("sync.lastApplied." + kSnippetsKey);
    manager_.setSnippets({});
    now_ = 1'000;
    const auto sync = makeSync();
    store_.flush();
    now_ = 2'000;
    manager_.upsertSnippet(snippet("typed here"));
    const double pushedAt = defaults_.doubleForKey("sync.lastApplied." + kSnippetsKey);
    writeShared(kSnippetsKey, encodeSyncedItemsPayload(SyncedItemsPayload<Snippet>{
                                  meeting.remoteStamp, {snippet("from elsewhere")}}));
    // Settled once this machine either pushed its list again or took the other one.
    ASSERT_TRUE(processEventsUntil(
        [&] { return defaults_.doubleForKey("sync.lastApplied." + kSnippetsKey) != pushedAt; }));
    EXPECT_EQ(pushedTriggers(), std::vector{meeting.kept});
    EXPECT_EQ(triggers(manager_.snippets()), std::vector{meeting.kept});
    store_.flush();
    EXPECT_EQ(triggers(sharedSnippets()->items), std::vector{meeting.kept});
  }
}

}  // namespace
}  // namespace sayl
