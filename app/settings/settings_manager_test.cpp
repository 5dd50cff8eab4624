#include "app/settings/settings_manager.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "app/settings/hot_key_json.h"
#include "platform/clock/virtual_clock.h"
#include "platform/testing/bytes.h"

namespace sayl {

void PrintTo(const HotKey& hotKey, std::ostream* out) { *out << encodeHotKey(hotKey); }

namespace {

using platform::store::DefaultsData;
using platform::store::DefaultsValue;
using platform::store::UserDefaults;
using Kind = Modifier::Kind;
using Side = Modifier::Side;
using Signal = void (SettingsManager::*)();

constexpr const char* allKeys[] = {"dictationHotkey",
                                   "doubleTapLockEnabled",
                                   "useDoubleTapOnly",
                                   "minimumKeyTime",
                                   "hotkeyEnabled",
                                   "soundEffectsEnabled",
                                   "soundEffectsVolume",
                                   "soundTheme",
                                   "soundOutputDeviceUID",
                                   "keepTranscriptInClipboard",
                                   "saveDictationsToHistory",
                                   "showDockIcon",
                                   "overlayPosition",
                                   "recordingVisualizerStyle",
                                   "audioInputDeviceUID",
                                   "keepMicrophoneWarm",
                                   "avoidBluetoothMicrophone",
                                   "typeAsYouSpeakEnabled"};

using platform::testing::bytesOf;

// Each test gets its own store file, never the user's.
class SettingsManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    defaults_ = std::make_unique<UserDefaults>(folder_.filePath("defaults.json").toStdString());
  }

  UserDefaults& defaults() { return *defaults_; }
  std::string fileBeside(const char* name) const { return folder_.filePath(name).toStdString(); }

 private:
  QTemporaryDir folder_;
  std::unique_ptr<UserDefaults> defaults_;
};

TEST_F(SettingsManagerTest, FirstLaunchHasEveryDefaultAndStoresOnlyTypeAsYouSpeak) {
  const SettingsManager settings(defaults());

  EXPECT_EQ(settings.hotkey(), HotKey::defaultHotKey());
  EXPECT_TRUE(settings.doubleTapLockEnabled());
  EXPECT_FALSE(settings.useDoubleTapOnly());
  EXPECT_EQ(settings.minimumKeyTime(), 0.2);
  EXPECT_TRUE(settings.hotkeyEnabled());
  EXPECT_TRUE(settings.soundEffectsEnabled());
  EXPECT_EQ(settings.soundEffectsVolume(), 1.0);
  EXPECT_EQ(settings.soundTheme(), SoundTheme::felt);
  EXPECT_EQ(settings.soundOutputDeviceUID(), std::nullopt);
  EXPECT_FALSE(settings.keepTranscriptInClipboard());
  EXPECT_TRUE(settings.saveDictationsToHistory());
  EXPECT_TRUE(settings.showDockIcon());
  EXPECT_EQ(settings.overlayPosition(), OverlayPosition::top);
  EXPECT_EQ(settings.visualizerStyle(), VisualizerStyle::bars);
  EXPECT_EQ(settings.audioInputDeviceUID(), std::nullopt);
  EXPECT_FALSE(settings.keepMicrophoneWarm());
  EXPECT_TRUE(settings.avoidBluetoothMicrophone());
  EXPECT_TRUE(settings.typeAsYouSpeakEnabled());

  for (const char* key : allKeys) {
    if (std::string_view(key) == "typeAsYouSpeakEnabled") {
      EXPECT_EQ(defaults().object(key), DefaultsValue(true));
    } else {
      EXPECT_FALSE(defaults().contains(key)) << key;
    }
  }
}

struct TypeAsYouSpeakCase {
  const char* name;
  std::optional<DefaultsValue> stored;
  std::optional<DefaultsValue> selectedModelName;
  bool expected;
  std::optional<DefaultsValue> storedAfterwards;

  friend void PrintTo(const TypeAsYouSpeakCase& c, std::ostream* out) { *out << c.name; }
};

class TypeAsYouSpeakTest : public SettingsManagerTest,
                           public ::testing::WithParamInterface<TypeAsYouSpeakCase> {};

TEST_P(TypeAsYouSpeakTest, IsOnForFreshInstallationsOnly) {
  const TypeAsYouSpeakCase& c = GetParam();
  if (c.stored) defaults().set("typeAsYouSpeakEnabled", *c.stored);
  if (c.selectedModelName) defaults().set("selectedModelName", *c.selectedModelName);

  const SettingsManager settings(defaults());

  EXPECT_EQ(settings.typeAsYouSpeakEnabled(), c.expected);
  EXPECT_EQ(defaults().object("typeAsYouSpeakEnabled"), c.storedAfterwards);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypeAsYouSpeakTest,
    ::testing::Values(TypeAsYouSpeakCase{"FreshInstallationStoresOn", std::nullopt, std::nullopt,
                                         true, true},
                      TypeAsYouSpeakCase{"ModelAlreadyChosenStaysOffUnwritten", std::nullopt,
                                         "chosen-model", false, std::nullopt},
                      TypeAsYouSpeakCase{"StoredOffWins", false, std::nullopt, false, false},
                      TypeAsYouSpeakCase{"StoredOnWins", true, "chosen-model", true, true}),
    [](const ::testing::TestParamInfo<TypeAsYouSpeakCase>& info) { return info.param.name; });

struct BoolCase {
  const char* name;
  const char* key;
  DefaultsValue stored;
  bool (SettingsManager::*getter)() const;
  bool expected;

  friend void PrintTo(const BoolCase& c, std::ostream* out) { *out << c.name; }
};

class StoredBoolTest : public SettingsManagerTest,
                       public ::testing::WithParamInterface<BoolCase> {};

TEST_P(StoredBoolTest, ReadsTheStoredValue) {
  defaults().set(GetParam().key, GetParam().stored);
  const SettingsManager settings(defaults());
  EXPECT_EQ((settings.*GetParam().getter)(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredBoolTest,
    ::testing::Values(
        BoolCase{"DoubleTapLockOff", "doubleTapLockEnabled", false,
                 &SettingsManager::doubleTapLockEnabled, false},
        BoolCase{"DoubleTapOnly", "useDoubleTapOnly", true, &SettingsManager::useDoubleTapOnly,
                 true},
        BoolCase{"HotkeyOff", "hotkeyEnabled", false, &SettingsManager::hotkeyEnabled, false},
        BoolCase{"SoundsOff", "soundEffectsEnabled", false, &SettingsManager::soundEffectsEnabled,
                 false},
        BoolCase{"KeepTranscript", "keepTranscriptInClipboard", true,
                 &SettingsManager::keepTranscriptInClipboard, true},
        BoolCase{"HistoryOff", "saveDictationsToHistory", false,
                 &SettingsManager::saveDictationsToHistory, false},
        BoolCase{"DockIconOff", "showDockIcon", false, &SettingsManager::showDockIcon, false},
        BoolCase{"KeepMicrophoneWarm", "keepMicrophoneWarm", true,
                 &SettingsManager::keepMicrophoneWarm, true},
        BoolCase{"AllowBluetooth", "avoidBluetoothMicrophone", false,
                 &SettingsManager::avoidBluetoothMicrophone, false},
        // A value of another type stored under a default-true key counts as present.
        BoolCase{"ZeroMeansOff", "showDockIcon", 0, &SettingsManager::showDockIcon, false},
        BoolCase{"UnreadableMeansOff", "hotkeyEnabled", "maybe", &SettingsManager::hotkeyEnabled,
                 false},
        BoolCase{"YesMeansOn", "useDoubleTapOnly", "YES", &SettingsManager::useDoubleTapOnly,
                 true}),
    [](const ::testing::TestParamInfo<BoolCase>& info) { return info.param.name; });

struct DoubleCase {
  const char* name;
  const char* key;
  DefaultsValue stored;
  double (SettingsManager::*getter)() const;
  double expected;

  friend void PrintTo(const DoubleCase& c, std::ostream* out) { *out << c.name; }
};

class StoredDoubleTest : public SettingsManagerTest,
                         public ::testing::WithParamInterface<DoubleCase> {};

TEST_P(StoredDoubleTest, ReadsTheStoredValue) {
  defaults().set(GetParam().key, GetParam().stored);
  const SettingsManager settings(defaults());
  EXPECT_EQ((settings.*GetParam().getter)(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredDoubleTest,
    ::testing::Values(
        DoubleCase{"KeyTime", "minimumKeyTime", 0.35, &SettingsManager::minimumKeyTime, 0.35},
        DoubleCase{"KeyTimeAsInteger", "minimumKeyTime", 1, &SettingsManager::minimumKeyTime, 1.0},
        DoubleCase{"ZeroKeyTimeIsKept", "minimumKeyTime", 0.0, &SettingsManager::minimumKeyTime,
                   0.0},
        DoubleCase{"Volume", "soundEffectsVolume", 0.4, &SettingsManager::soundEffectsVolume, 0.4},
        DoubleCase{"VolumeIsNotClampedHere", "soundEffectsVolume", 1.7,
                   &SettingsManager::soundEffectsVolume, 1.7},
        DoubleCase{"VolumeAsText", "soundEffectsVolume", "0.5",
                   &SettingsManager::soundEffectsVolume, 0.5}),
    [](const ::testing::TestParamInfo<DoubleCase>& info) { return info.param.name; });

struct ChoiceCase {
  const char* name;
  const char* key;
  DefaultsValue stored;
  std::string (*read)(const SettingsManager&);
  std::string expected;

  friend void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }
};

std::string theme(const SettingsManager& settings) {
  return std::string(rawValue(settings.soundTheme()));
}
std::string position(const SettingsManager& settings) {
  return std::string(rawValue(settings.overlayPosition()));
}
std::string style(const SettingsManager& settings) {
  return std::string(rawValue(settings.visualizerStyle()));
}
std::string outputDevice(const SettingsManager& settings) {
  return settings.soundOutputDeviceUID().value_or("(none)");
}
std::string inputDevice(const SettingsManager& settings) {
  return settings.audioInputDeviceUID().value_or("(none)");
}

class StoredChoiceTest : public SettingsManagerTest,
                         public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(StoredChoiceTest, ReadsKnownNamesAndFallsBackOnOthers) {
  defaults().set(GetParam().key, GetParam().stored);
  const SettingsManager settings(defaults());
  EXPECT_EQ(GetParam().read(settings), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredChoiceTest,
    ::testing::Values(
        ChoiceCase{"Theme", "soundTheme", "chime", theme, "chime"},
        ChoiceCase{"UnknownTheme", "soundTheme", "velvet", theme, "felt"},
        ChoiceCase{"ThemeOfWrongType", "soundTheme", true, theme, "felt"},
        ChoiceCase{"Bottom", "overlayPosition", "bottom", position, "bottom"},
        ChoiceCase{"BottomInOtherCase", "overlayPosition", "Bottom", position, "top"},
        ChoiceCase{"UnknownPosition", "overlayPosition", "middle", position, "top"},
        ChoiceCase{"Style", "recordingVisualizerStyle", "aurora", style, "aurora"},
        ChoiceCase{"UnknownStyle", "recordingVisualizerStyle", "sparkle", style, "bars"},
        ChoiceCase{"OutputDevice", "soundOutputDeviceUID", "usb-speaker", outputDevice,
                   "usb-speaker"},
        ChoiceCase{"InputDevice", "audioInputDeviceUID", "usb-mic", inputDevice, "usb-mic"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

struct HotkeyReadCase {
  const char* name;
  DefaultsValue stored;
  HotKey expected;

  friend void PrintTo(const HotkeyReadCase& c, std::ostream* out) { *out << c.name; }
};

class StoredHotkeyTest : public SettingsManagerTest,
                         public ::testing::WithParamInterface<HotkeyReadCase> {};

TEST_P(StoredHotkeyTest, ReadsTheJsonOrFallsBackToRightOption) {
  defaults().set(SettingsManager::hotkeyKey, GetParam().stored);
  const SettingsManager settings(defaults());
  EXPECT_EQ(settings.hotkey(), GetParam().expected);
}

const HotKey commandEitherA{KeyboardKey::a, {{Kind::command, Side::either}}};

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredHotkeyTest,
    ::testing::Values(
        HotkeyReadCase{"Data",
                       bytesOf(R"({"key":"a","modifiers":{"modifiers":[{"kind":"command",)"
                               R"("side":"either"}]}})"),
                       commandEitherA},
        HotkeyReadCase{"JsonAsText",
                       R"({"key":"a","modifiers":{"modifiers":[{"kind":"command"}]}})",
                       commandEitherA},
        HotkeyReadCase{"BareKindStrings",
                       bytesOf(R"({"modifiers":{"modifiers":["command"]}})"),
                       {std::nullopt, {{Kind::command, Side::either}}}},
        HotkeyReadCase{"BrokenJson", bytesOf(R"({"modifiers":{"modif)"), HotKey::defaultHotKey()},
        HotkeyReadCase{"UnknownKeyName",
                       bytesOf(R"({"key":"hyper","modifiers":{"modifiers":["command"]}})"),
                       HotKey::defaultHotKey()},
        HotkeyReadCase{"WrongType", 42, HotKey::defaultHotKey()}),
    [](const ::testing::TestParamInfo<HotkeyReadCase>& info) { return info.param.name; });

struct AssignCase {
  const char* name;
  const char* key;
  std::optional<DefaultsValue> storedBefore;
  void (*assign)(SettingsManager&);
  Signal signal;
  int notifications;
  std::optional<DefaultsValue> storedAfterwards;

  friend void PrintTo(const AssignCase& c, std::ostream* out) { *out << c.name; }
};

class AssignTest : public SettingsManagerTest, public ::testing::WithParamInterface<AssignCase> {};

TEST_P(AssignTest, WritesThroughAndNotifiesOnlyOnChange) {
  const AssignCase& c = GetParam();
  if (c.storedBefore) defaults().set(c.key, *c.storedBefore);
  SettingsManager settings(defaults());
  QSignalSpy spy(&settings, c.signal);

  c.assign(settings);

  EXPECT_EQ(spy.count(), c.notifications);
  EXPECT_EQ(defaults().object(c.key), c.storedAfterwards);
}

using S = SettingsManager;

INSTANTIATE_TEST_SUITE_P(
    Changes, AssignTest,
    ::testing::Values(
        AssignCase{"DoubleTapLock", "doubleTapLockEnabled", std::nullopt,
                   [](S& s) { s.setDoubleTapLockEnabled(false); }, &S::doubleTapLockEnabledChanged,
                   1, false},
        AssignCase{"DoubleTapOnly", "useDoubleTapOnly", std::nullopt,
                   [](S& s) { s.setUseDoubleTapOnly(true); }, &S::useDoubleTapOnlyChanged, 1, true},
        AssignCase{"KeyTime", "minimumKeyTime", std::nullopt,
                   [](S& s) { s.setMinimumKeyTime(0.5); }, &S::minimumKeyTimeChanged, 1, 0.5},
        AssignCase{"HotkeyEnabled", "hotkeyEnabled", std::nullopt,
                   [](S& s) { s.setHotkeyEnabled(false); }, &S::hotkeyEnabledChanged, 1, false},
        AssignCase{"Sounds", "soundEffectsEnabled", std::nullopt,
                   [](S& s) { s.setSoundEffectsEnabled(false); }, &S::soundEffectsEnabledChanged, 1,
                   false},
        AssignCase{"Volume", "soundEffectsVolume", std::nullopt,
                   [](S& s) { s.setSoundEffectsVolume(0.25); }, &S::soundEffectsVolumeChanged, 1,
                   0.25},
        AssignCase{"Theme", "soundTheme", std::nullopt,
                   [](S& s) { s.setSoundTheme(SoundTheme::shutter); }, &S::soundThemeChanged, 1,
                   "shutter"},
        AssignCase{"OutputDevice", "soundOutputDeviceUID", std::nullopt,
                   [](S& s) { s.setSoundOutputDeviceUID("usb-speaker"); },
                   &S::soundOutputDeviceUIDChanged, 1, "usb-speaker"},
        AssignCase{"NoOutputDeviceRemovesTheKey", "soundOutputDeviceUID", "usb-speaker",
                   [](S& s) { s.setSoundOutputDeviceUID(std::nullopt); },
                   &S::soundOutputDeviceUIDChanged, 1, std::nullopt},
        AssignCase{"KeepTranscript", "keepTranscriptInClipboard", std::nullopt,
                   [](S& s) { s.setKeepTranscriptInClipboard(true); },
                   &S::keepTranscriptInClipboardChanged, 1, true},
        AssignCase{"History", "saveDictationsToHistory", std::nullopt,
                   [](S& s) { s.setSaveDictationsToHistory(false); },
                   &S::saveDictationsToHistoryChanged, 1, false},
        AssignCase{"DockIcon", "showDockIcon", std::nullopt, [](S& s) { s.setShowDockIcon(false); },
                   &S::showDockIconChanged, 1, false},
        AssignCase{"Position", "overlayPosition", std::nullopt,
                   [](S& s) { s.setOverlayPosition(OverlayPosition::bottom); },
                   &S::overlayPositionChanged, 1, "bottom"},
        AssignCase{"Style", "recordingVisualizerStyle", std::nullopt,
                   [](S& s) { s.setVisualizerStyle(VisualizerStyle::lumen); },
                   &S::visualizerStyleChanged, 1, "lumen"},
        AssignCase{"InputDevice", "audioInputDeviceUID", std::nullopt,
                   [](S& s) { s.setAudioInputDeviceUID("usb-mic"); },
                   &S::audioInputDeviceUIDChanged, 1, "usb-mic"},
        AssignCase{"NoInputDeviceRemovesTheKey", "audioInputDeviceUID", "usb-mic",
                   [](S& s) { s.setAudioInputDeviceUID(std::nullopt); },
                   &S::audioInputDeviceUIDChanged, 1, std::nullopt},
        AssignCase{"WarmMicrophone", "keepMicrophoneWarm", std::nullopt,
                   [](S& s) { s.setKeepMicrophoneWarm(true); }, &S::keepMicrophoneWarmChanged, 1,
                   true},
        AssignCase{"Bluetooth", "avoidBluetoothMicrophone", std::nullopt,
                   [](S& s) { s.setAvoidBluetoothMicrophone(false); },
                   &S::avoidBluetoothMicrophoneChanged, 1, false},
        AssignCase{"TypeAsYouSpeak", "typeAsYouSpeakEnabled", std::nullopt,
                   [](S& s) { s.setTypeAsYouSpeakEnabled(false); },
                   &S::typeAsYouSpeakEnabledChanged, 1, false}),
    [](const ::testing::TestParamInfo<AssignCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    SameValues, AssignTest,
    ::testing::Values(AssignCase{"KeyTimeIsWrittenSilently", "minimumKeyTime", std::nullopt,
                                 [](S& s) { s.setMinimumKeyTime(0.2); }, &S::minimumKeyTimeChanged,
                                 0, 0.2},
                      AssignCase{"DockIconIsWrittenSilently", "showDockIcon", std::nullopt,
                                 [](S& s) { s.setShowDockIcon(true); }, &S::showDockIconChanged, 0,
                                 true},
                      AssignCase{"ThemeIsWrittenSilently", "soundTheme", std::nullopt,
                                 [](S& s) { s.setSoundTheme(SoundTheme::felt); },
                                 &S::soundThemeChanged, 0, "felt"},
                      AssignCase{"UnknownStoredThemeIsReplacedSilently", "soundTheme", "velvet",
                                 [](S& s) { s.setSoundTheme(SoundTheme::felt); },
                                 &S::soundThemeChanged, 0, "felt"},
                      AssignCase{"NoDeviceStaysAbsent", "audioInputDeviceUID", std::nullopt,
                                 [](S& s) { s.setAudioInputDeviceUID(std::nullopt); },
                                 &S::audioInputDeviceUIDChanged, 0, std::nullopt}),
    [](const ::testing::TestParamInfo<AssignCase>& info) { return info.param.name; });

TEST_F(SettingsManagerTest, AssigningAnEqualHotkeyRewritesItsJsonButNotifiesNobody) {
  SettingsManager settings(defaults());
  QSignalSpy spy(&settings, &SettingsManager::hotkeyChanged);

  settings.setHotkey(HotKey{std::nullopt, {{Kind::option, Side::right}}});

  EXPECT_EQ(spy.count(), 0);
  const std::optional<DefaultsValue> stored = defaults().object(SettingsManager::hotkeyKey);
  ASSERT_TRUE(stored);
  const auto* data = std::get_if<DefaultsData>(&stored->storage);
  ASSERT_NE(data, nullptr) << "the hot key is stored as data";
  EXPECT_EQ(decodeHotKey(std::string(data->begin(), data->end())), HotKey::defaultHotKey());
}

TEST_F(SettingsManagerTest, AssigningANewHotkeyNotifiesOnceAndStoresIt) {
  SettingsManager settings(defaults());
  QSignalSpy spy(&settings, &SettingsManager::hotkeyChanged);

  settings.setHotkey(commandEitherA);

  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(settings.hotkey(), commandEitherA);
  EXPECT_EQ(SettingsManager(defaults()).hotkey(), commandEitherA);
}

// A hot key is recorded once, never in a run of changes: it reaches the disk at once, though the
// settings file is written behind its other changes and the delay has not passed.
TEST_F(SettingsManagerTest, ANewHotkeyIsOnDiskAtOnceWhileOtherChangesWaitBehind) {
  platform::clock::VirtualClock clock;
  const std::string file = fileBeside("behind.json");
  UserDefaults behind(file, platform::store::WriteBehind{clock, std::chrono::hours(1)});
  SettingsManager settings(behind);

  settings.setSoundEffectsVolume(0.3);
  EXPECT_FALSE(UserDefaults(file).contains("soundEffectsVolume"));
  settings.setHotkey(commandEitherA);
  UserDefaults reread(file);
  EXPECT_EQ(SettingsManager(reread).hotkey(), commandEitherA);
}

TEST_F(SettingsManagerTest, ANewStoreReadsBackWhatTheLastOneWrote) {
  const HotKey hotkey{KeyboardKey::f13, {{Kind::shift, Side::left}, {Kind::shift, Side::right}}};
  {
    SettingsManager settings(defaults());
    settings.setHotkey(hotkey);
    settings.setDoubleTapLockEnabled(false);
    settings.setUseDoubleTapOnly(true);
    settings.setMinimumKeyTime(0.45);
    settings.setHotkeyEnabled(false);
    settings.setSoundEffectsEnabled(false);
    settings.setSoundEffectsVolume(0.3);
    settings.setSoundTheme(SoundTheme::pop);
    settings.setSoundOutputDeviceUID("speaker");
    settings.setKeepTranscriptInClipboard(true);
    settings.setSaveDictationsToHistory(false);
    settings.setShowDockIcon(false);
    settings.setOverlayPosition(OverlayPosition::bottom);
    settings.setVisualizerStyle(VisualizerStyle::ember);
    settings.setAudioInputDeviceUID("mic");
    settings.setKeepMicrophoneWarm(true);
    settings.setAvoidBluetoothMicrophone(false);
    settings.setTypeAsYouSpeakEnabled(false);
  }

  const SettingsManager settings(defaults());

  EXPECT_EQ(settings.hotkey(), hotkey);
  EXPECT_FALSE(settings.doubleTapLockEnabled());
  EXPECT_TRUE(settings.useDoubleTapOnly());
  EXPECT_EQ(settings.minimumKeyTime(), 0.45);
  EXPECT_FALSE(settings.hotkeyEnabled());
  EXPECT_FALSE(settings.soundEffectsEnabled());
  EXPECT_EQ(settings.soundEffectsVolume(), 0.3);
  EXPECT_EQ(settings.soundTheme(), SoundTheme::pop);
  EXPECT_EQ(settings.soundOutputDeviceUID(), "speaker");
  EXPECT_TRUE(settings.keepTranscriptInClipboard());
  EXPECT_FALSE(settings.saveDictationsToHistory());
  EXPECT_FALSE(settings.showDockIcon());
  EXPECT_EQ(settings.overlayPosition(), OverlayPosition::bottom);
  EXPECT_EQ(settings.visualizerStyle(), VisualizerStyle::ember);
  EXPECT_EQ(settings.audioInputDeviceUID(), "mic");
  EXPECT_TRUE(settings.keepMicrophoneWarm());
  EXPECT_FALSE(settings.avoidBluetoothMicrophone());
  EXPECT_FALSE(settings.typeAsYouSpeakEnabled());
}

TEST_F(SettingsManagerTest, StoredAvoidBluetoothMicrophoneNeedsNoInstance) {
  EXPECT_TRUE(SettingsManager::storedAvoidBluetoothMicrophone(defaults()));
  defaults().set("avoidBluetoothMicrophone", false);
  EXPECT_FALSE(SettingsManager::storedAvoidBluetoothMicrophone(defaults()));
}

}  // namespace
}  // namespace sayl
