#include "platform/store/user_defaults.h"

#include "platform/log/capture_sink.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/json.h"
#include "platform/testing/bytes.h"

namespace platform::store {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

class TemporaryFolder {
 public:
  TemporaryFolder()
      : path_(fs::temp_directory_path() /
              ("sayl-defaults-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(path_);
  }
  ~TemporaryFolder() { fs::remove_all(path_); }

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

DefaultsData allByteValues() {
  DefaultsData data;
  for (int byte = 0; byte < 256; ++byte) data.push_back(static_cast<std::uint8_t>(byte));
  return data;
}

struct StoredValue {
  const char* name;
  DefaultsValue value;

  friend void PrintTo(const StoredValue& stored, std::ostream* out) { *out << stored.name; }
};

class UserDefaultsRoundTripTest : public ::testing::TestWithParam<StoredValue> {
 protected:
  TemporaryFolder folder_;
};

TEST_P(UserDefaultsRoundTripTest, ASecondStoreOnTheFileReadsTheSameValueOfTheSameKind) {
  const fs::path file = folder_.path() / "defaults.json";
  UserDefaults writer(file);
  writer.set("key", GetParam().value);

  UserDefaults reader(file);
  const std::optional<DefaultsValue> read = reader.object("key");
  ASSERT_TRUE(read.has_value()) << contentsOf(file);
  EXPECT_EQ(read->storage.index(), GetParam().value.storage.index()) << contentsOf(file);
  EXPECT_EQ(*read, GetParam().value) << contentsOf(file);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UserDefaultsRoundTripTest,
    ::testing::Values(
        StoredValue{"True", true}, StoredValue{"False", false}, StoredValue{"Zero", 0},
        StoredValue{"NegativeInteger", -42}, StoredValue{"LargestInteger", kInt64Max},
        StoredValue{"SmallestInteger", kInt64Min}, StoredValue{"IntegralDouble", 1.0},
        StoredValue{"ZeroDouble", 0.0}, StoredValue{"FractionDouble", 0.1},
        StoredValue{"HugeDouble", 1e300}, StoredValue{"TinyDouble", 5e-324},
        StoredValue{"Infinity", kInfinity}, StoredValue{"NegativeInfinity", -kInfinity},
        StoredValue{"EmptyString", ""},
        StoredValue{"Text", "caf\xC3\xA9 \xF0\x9F\x8E\x99 \"quoted\"\n\t\x01"},
        StoredValue{"TextWithNul", std::string("a\0b", 3)}, StoredValue{"NumberLikeText", "1.0"},
        StoredValue{"EmptyData", DefaultsData{}}, StoredValue{"OneByteData", DefaultsData{0xFF}},
        StoredValue{"TwoByteData", DefaultsData{0x00, 0x80}},
        StoredValue{"AllByteValues", allByteValues()}, StoredValue{"EmptyArray", DefaultsArray{}},
        StoredValue{"MixedArray",
                    DefaultsArray{true, 1, 1.0, "one", DefaultsData{1},
                                  DefaultsArray{DefaultsArray{}}, DefaultsDictionary{{"k", 2}}}},
        StoredValue{"EmptyDictionary", DefaultsDictionary{}},
        StoredValue{"NestedDictionary",
                    DefaultsDictionary{{"inner", DefaultsDictionary{{"x", 2.5}}},
                                       {"list", DefaultsArray{3, "b"}}}},
        StoredValue{"DictionaryShapedLikeData", DefaultsDictionary{{"$data", "AAAA"}}},
        StoredValue{"DictionaryShapedLikeDictionary",
                    DefaultsDictionary{{"$dict", DefaultsDictionary{}}}},
        StoredValue{"DictionaryShapedLikeReal", DefaultsDictionary{{"$real", "nan"}}},
        StoredValue{"DictionaryWithUnicodeKey", DefaultsDictionary{{"\xC3\xA9t\xC3\xA9", 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserDefaultsTest, NotANumberRoundTrips) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "defaults.json";
  UserDefaults(file).set("nan", std::numeric_limits<double>::quiet_NaN());

  const std::optional<DefaultsValue> read = UserDefaults(file).object("nan");
  ASSERT_TRUE(read.has_value());
  ASSERT_TRUE(std::holds_alternative<double>(read->storage));
  EXPECT_TRUE(std::isnan(std::get<double>(read->storage)));
}

TEST(UserDefaultsTest, RemovedKeysStayRemovedInTheFile) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "defaults.json";
  UserDefaults writer(file);
  writer.set("kept", 1);
  writer.set("removed", 2);
  writer.remove("removed");

  UserDefaults reader(file);
  EXPECT_TRUE(reader.contains("kept"));
  EXPECT_FALSE(reader.contains("removed"));
  EXPECT_EQ(reader.object("removed"), std::nullopt);
}

TEST(UserDefaultsTest, AMissingFileIsAnEmptyStoreUntilTheFirstWrite) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "sub" / "defaults.json";
  UserDefaults store(file);
  EXPECT_FALSE(store.contains("anything"));
  EXPECT_FALSE(fs::exists(file));

  store.set("first", true);
  EXPECT_TRUE(fs::exists(file));
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

struct LenientRead {
  const char* name;
  std::optional<DefaultsValue> stored;
  bool asBool;
  double asDouble;
  std::int64_t asInteger;
  std::optional<std::string> asString;
  std::optional<DefaultsData> asData;

  friend void PrintTo(const LenientRead& read, std::ostream* out) { *out << read.name; }
};

class UserDefaultsLenientReadTest : public ::testing::TestWithParam<LenientRead> {
 protected:
  TemporaryFolder folder_;
};

TEST_P(UserDefaultsLenientReadTest, TypedReadsConvertNeighbouringKinds) {
  UserDefaults store(folder_.path() / "defaults.json");
  if (GetParam().stored) store.set("key", *GetParam().stored);

  EXPECT_EQ(store.boolForKey("key"), GetParam().asBool);
  EXPECT_EQ(store.doubleForKey("key"), GetParam().asDouble);
  EXPECT_EQ(store.integerForKey("key"), GetParam().asInteger);
  EXPECT_EQ(store.stringForKey("key"), GetParam().asString);
  EXPECT_EQ(store.dataForKey("key"), GetParam().asData);
}

using platform::testing::bytesOf;

INSTANTIATE_TEST_SUITE_P(
    StoredValues, UserDefaultsLenientReadTest,
    ::testing::Values(
        LenientRead{"Absent", std::nullopt, false, 0, 0, std::nullopt, std::nullopt},
        LenientRead{"True", true, true, 1, 1, std::nullopt, std::nullopt},
        LenientRead{"False", false, false, 0, 0, std::nullopt, std::nullopt},
        LenientRead{"IntegerZero", 0, false, 0, 0, "0", std::nullopt},
        LenientRead{"NegativeInteger", -3, true, -3, -3, "-3", std::nullopt},
        LenientRead{"LargestInteger", kInt64Max, true, 9223372036854775807.0, kInt64Max,
                    "9223372036854775807", std::nullopt},
        LenientRead{"DoubleZero", 0.0, false, 0, 0, "0", std::nullopt},
        LenientRead{"IntegralDouble", 1.0, true, 1, 1, "1", std::nullopt},
        LenientRead{"Fraction", 2.75, true, 2.75, 2, "2.75", std::nullopt},
        LenientRead{"NegativeFraction", -2.75, true, -2.75, -2, "-2.75", std::nullopt},
        LenientRead{"SmallFraction", 0.1, true, 0.1, 0, "0.1", std::nullopt},
        LenientRead{"HugeDouble", 1e300, true, 1e300, kInt64Max, "1e+300", std::nullopt},
        LenientRead{"NegativeInfinity", -kInfinity, true, -kInfinity, kInt64Min, "-inf",
                    std::nullopt},
        LenientRead{"Yes", "YES", true, 0, 0, "YES", bytesOf("YES")},
        LenientRead{"TrueText", "True", true, 0, 0, "True", bytesOf("True")},
        LenientRead{"No", "no", false, 0, 0, "no", bytesOf("no")},
        LenientRead{"FalseText", "false", false, 0, 0, "false", bytesOf("false")},
        LenientRead{"IntegerText", "12", true, 12, 12, "12", bytesOf("12")},
        LenientRead{"PaddedSignedText", " -7 ", true, -7, -7, " -7 ", bytesOf(" -7 ")},
        LenientRead{"ZeroText", "000", false, 0, 0, "000", bytesOf("000")},
        LenientRead{"FractionText", "2.5", false, 2.5, 2, "2.5", bytesOf("2.5")},
        LenientRead{"OverlongIntegerText", "99999999999999999999", true, 1e20, kInt64Max,
                    "99999999999999999999", bytesOf("99999999999999999999")},
        LenientRead{"IntegerTextBeyondDoublePrecision", "9007199254740993", true,
                    9007199254740992.0, 9007199254740993, "9007199254740993",
                    bytesOf("9007199254740993")},
        LenientRead{"Word", "abc", false, 0, 0, "abc", bytesOf("abc")},
        LenientRead{"NumberThenWord", "12abc", false, 0, 0, "12abc", bytesOf("12abc")},
        LenientRead{"EmptyText", "", false, 0, 0, "", DefaultsData{}},
        LenientRead{"Data", DefaultsData{1, 2}, false, 0, 0, std::nullopt, DefaultsData{1, 2}},
        LenientRead{"Array", DefaultsArray{1}, false, 0, 0, std::nullopt, std::nullopt},
        LenientRead{"Dictionary", DefaultsDictionary{{"a", 1}}, false, 0, 0, std::nullopt,
                    std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class UserDefaultsObserverTest : public ::testing::Test {
 protected:
  fs::path file() const { return folder_.path() / "defaults.json"; }

  TemporaryFolder folder_;
};

TEST_F(UserDefaultsObserverTest, FiresOnlyWhenWhatIsStoredChanges) {
  UserDefaults store(file());
  std::vector<std::string> calls;
  const auto observation =
      store.observe("watched", [&calls](const std::string& key) { calls.push_back(key); });

  struct Step {
    const char* what;
    std::function<void()> action;
    std::size_t callsAfter;
  };
  const Step steps[] = {
      {"set a new key", [&] { store.set("watched", 1); }, 1},
      {"set an equal value", [&] { store.set("watched", 1); }, 1},
      {"set a different value", [&] { store.set("watched", 2); }, 2},
      {"set an equal number of another kind", [&] { store.set("watched", 2.0); }, 3},
      {"set another key", [&] { store.set("other", 1); }, 3},
      {"remove the key", [&] { store.remove("watched"); }, 4},
      {"remove the absent key", [&] { store.remove("watched"); }, 4},
      {"remove another key", [&] { store.remove("other"); }, 4},
  };
  for (const Step& step : steps) {
    step.action();
    EXPECT_EQ(calls.size(), step.callsAfter) << step.what;
  }
  EXPECT_EQ(calls, std::vector<std::string>(4, "watched"));
}

TEST_F(UserDefaultsObserverTest, CallbackSeesTheNewValueInMemoryAndOnDisk) {
  UserDefaults store(file());
  std::optional<DefaultsValue> inMemory;
  std::optional<DefaultsValue> onDisk;
  const auto observation = store.observe("key", [&](const std::string& key) {
    inMemory = store.object(key);
    onDisk = UserDefaults(file()).object(key);
  });

  store.set("key", "new");

  EXPECT_EQ(inMemory, DefaultsValue("new"));
  EXPECT_EQ(onDisk, DefaultsValue("new"));
}

TEST_F(UserDefaultsObserverTest, EndedObservationIsNotCalled) {
  UserDefaults store(file());
  int calls = 0;
  auto observation = store.observe("key", [&calls](const std::string&) { ++calls; });
  observation.reset();

  store.set("key", 1);

  EXPECT_EQ(calls, 0);
}

TEST_F(UserDefaultsObserverTest, CallbackMayEndItsOwnObservation) {
  UserDefaults store(file());
  int calls = 0;
  std::unique_ptr<UserDefaults::Observation> observation;
  observation = store.observe("key", [&](const std::string&) {
    ++calls;
    observation.reset();
  });

  store.set("key", 1);
  store.set("key", 2);

  EXPECT_EQ(calls, 1);
  EXPECT_EQ(observation, nullptr);
}

TEST_F(UserDefaultsObserverTest, CallbackMayWriteToTheStore) {
  UserDefaults store(file());
  std::vector<std::string> calls;
  const auto first = store.observe("first", [&](const std::string& key) {
    calls.push_back(key);
    store.set("second", store.integerForKey("first") * 10);
  });
  const auto second =
      store.observe("second", [&](const std::string& key) { calls.push_back(key); });

  store.set("first", 4);

  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(UserDefaults(file()).integerForKey("second"), 40);
}

TEST_F(UserDefaultsObserverTest, ObservationMayOutliveTheStore) {
  std::unique_ptr<UserDefaults::Observation> observation;
  {
    UserDefaults store(file());
    observation = store.observe("key", [](const std::string&) {});
  }
  observation.reset();
}

TEST_F(UserDefaultsObserverTest, EndingAnObservationWaitsForItsCallbackOnAnotherThread) {
  UserDefaults store(file());
  std::promise<void> entered;
  std::promise<void> ending;
  std::shared_future<void> endingStarted = ending.get_future().share();
  std::atomic<bool> callbackFinished = false;
  auto observation = store.observe("key", [&](const std::string&) {
    entered.set_value();
    endingStarted.wait();
    // Gives the ending thread every chance to return too early.
    for (int round = 0; round < 100; ++round) std::this_thread::yield();
    callbackFinished = true;
  });

  std::thread writer([&store] { store.set("key", 1); });
  entered.get_future().wait();
  bool finishedWhenEnded = false;
  std::thread ender([&] {
    ending.set_value();
    observation.reset();
    finishedWhenEnded = callbackFinished;
  });
  ender.join();
  writer.join();

  EXPECT_TRUE(finishedWhenEnded);
}

struct CorruptFile {
  const char* name;
  std::string contents;

  friend void PrintTo(const CorruptFile& corrupt, std::ostream* out) { *out << corrupt.name; }
};

class UserDefaultsCorruptFileTest : public ::testing::TestWithParam<CorruptFile> {
 protected:
  fs::path file() const { return folder_.path() / "defaults.json"; }

  TemporaryFolder folder_;
};

TEST_P(UserDefaultsCorruptFileTest, IsSetAsideAndTheStoreStartsEmpty) {
  writeText(file(), GetParam().contents);

  UserDefaults store(file());

  EXPECT_FALSE(store.contains("a"));
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(contentsOf(folder_.path() / "defaults.json.unreadable"), GetParam().contents);

  store.set("a", 1);
  EXPECT_EQ(UserDefaults(file()).object("a"), DefaultsValue(1));
}

INSTANTIATE_TEST_SUITE_P(
    Contents, UserDefaultsCorruptFileTest,
    ::testing::Values(CorruptFile{"Empty", ""}, CorruptFile{"NotJson", "settings: yes"},
                      CorruptFile{"Truncated", R"({"a": [1, 2)"},
                      CorruptFile{"NotAnObject", "[1, 2]"},
                      CorruptFile{"InvalidUtf8", "{\"a\": \"\xFF\"}"},
                      CorruptFile{"NullValue", R"({"a": null})"},
                      CorruptFile{"UntaggedObject", R"({"a": {"x": 1}})"},
                      CorruptFile{"UnknownTag", R"({"a": {"$date": "2024"}})"},
                      CorruptFile{"TwoTags", R"({"a": {"$data": "", "$dict": {}}})"},
                      CorruptFile{"BadBase64", R"({"a": {"$data": "!!"}})"},
                      CorruptFile{"DataNotText", R"({"a": {"$data": 1}})"},
                      CorruptFile{"DictionaryNotObject", R"({"a": {"$dict": []}})"},
                      CorruptFile{"UnknownReal", R"({"a": {"$real": "big"}})"},
                      CorruptFile{"NestedBadValue", R"({"a": [1, {"$dict": {"b": null}}]})"},
                      CorruptFile{"IntegerBeyondRange", R"({"a": 18446744073709551615})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserDefaultsTest, AValueNestedThirtyThousandLevelsDeepIsSetAsideAndReported) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "defaults.json";
  const std::string contents =
      R"({"a": )" + std::string(30000, '[') + "1" + std::string(30000, ']') + "}";
  writeText(file, contents);

  platform::log::ScopedCaptureSink log;
  UserDefaults store(file);

  EXPECT_FALSE(store.contains("a"));
  EXPECT_EQ(contentsOf(folder.path() / "defaults.json.unreadable"), contents);
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].level, platform::log::Level::error);
  EXPECT_NE(log.records()[0].message.find("deeper"), std::string::npos) << log.records()[0].message;
}

TEST(UserDefaultsTest, EarlierSetAsideFilesAreKept) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "defaults.json";
  writeText(folder.path() / "defaults.json.unreadable", "first");
  writeText(folder.path() / "defaults.json.unreadable.1", "second");
  writeText(file, "third");

  UserDefaults store(file);

  EXPECT_EQ(contentsOf(folder.path() / "defaults.json.unreadable"), "first");
  EXPECT_EQ(contentsOf(folder.path() / "defaults.json.unreadable.1"), "second");
  EXPECT_EQ(contentsOf(folder.path() / "defaults.json.unreadable.2"), "third");
}

// A save killed between writing and renaming left its hidden temporary file: the next start
// removes it and says so, and leaves a fresh one, which a save under way may be writing.
TEST(UserDefaultsTest, TheTemporaryFileOfASaveThatNeverFinishedGoesAtTheNextStart) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "defaults.json";
  writeText(file, R"({"kept": 1})");
  const fs::path abandoned = folder.path() / ".defaults.json.q7Rk2P";
  const fs::path fresh = folder.path() / ".defaults.json.x0Lm4N";
  writeText(abandoned, R"({"kept": 1, "half)");
  writeText(fresh, R"({"kept")");
  fs::last_write_time(abandoned, fs::file_time_type::clock::now() - std::chrono::hours(24));

  platform::log::ScopedCaptureSink log;
  const UserDefaults store(file);

  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_EQ(store.object("kept"), DefaultsValue(1));
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].message, "Removed \"" + abandoned.string() +
                                          "\", left by a save of the settings that did not finish");
}

TEST(UserDefaultsTest, AFailedSaveKeepsTheValueInMemoryAndIsReported) {
  TemporaryFolder folder;
  writeText(folder.path() / "blocker", "a file where a folder should be");
  const fs::path file = folder.path() / "blocker" / "defaults.json";
  UserDefaults store(file);
  int calls = 0;
  const auto observation = store.observe("key", [&calls](const std::string&) { ++calls; });

  platform::log::ScopedCaptureSink log;
  EXPECT_NO_THROW(store.set("key", "kept"));

  EXPECT_EQ(store.stringForKey("key"), "kept");
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].level, platform::log::Level::error);
  EXPECT_NE(log.records()[0].message.find(file.string()), std::string::npos)
      << log.records()[0].message;
}

TEST(UserDefaultsTest, TextThatIsNotUtf8IsRefusedAndLaterWritesStillSave) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "defaults.json";
  UserDefaults store(file);

  EXPECT_THROW(store.set("key", "\xC3\x28"), json::JsonError);
  EXPECT_THROW(store.set("\xFF", 1), json::JsonError);
  EXPECT_THROW(store.set("key", DefaultsArray{DefaultsDictionary{{"\xFF", 1}}}), json::JsonError);
  EXPECT_FALSE(store.contains("key"));

  store.set("good", 1);
  EXPECT_EQ(UserDefaults(file).object("good"), DefaultsValue(1));
}

TEST(UserDefaultsTest, ConcurrentWritersLeaveTheFileEqualToMemory) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "defaults.json";
  UserDefaults store(file);
  constexpr int kThreads = 4;
  constexpr int kKeysPerThread = 25;
  std::atomic<int> notifications = 0;
  const auto observation =
      store.observe("shared", [&notifications](const std::string&) { ++notifications; });

  std::vector<std::thread> writers;
  for (int thread = 0; thread < kThreads; ++thread) {
    writers.emplace_back([&store, thread] {
      for (int index = 0; index < kKeysPerThread; ++index) {
        store.set("key-" + std::to_string(thread) + "-" + std::to_string(index), index);
        store.set("shared", thread * 1000 + index);
      }
    });
  }
  for (std::thread& writer : writers) writer.join();

  UserDefaults reread(file);
  for (int thread = 0; thread < kThreads; ++thread) {
    for (int index = 0; index < kKeysPerThread; ++index) {
      const std::string key = "key-" + std::to_string(thread) + "-" + std::to_string(index);
      EXPECT_EQ(reread.object(key), DefaultsValue(index)) << key;
    }
  }
  EXPECT_EQ(reread.object("shared"), store.object("shared"));
  // Every write of the shared key stores a value it did not hold before.
  EXPECT_EQ(notifications, kThreads * kKeysPerThread);
}

}  // namespace
}  // namespace platform::store
