#include "app/audio/capture_device.h"

#include <gtest/gtest.h>

#include "app/audio/audio_device.h"
#include "platform/audio/testing/fake_audio_system.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

using platform::audio::DeviceId;
using platform::audio::DeviceScope;
using platform::audio::testing::FakeAudioSystem;

class CaptureDeviceTest : public ::testing::Test {
 protected:
  DeviceId add(std::string uid, std::string name, bool bluetooth = false, bool builtIn = false,
               std::uint32_t inputs = 1, std::uint32_t outputs = 0) {
    return system_.addDevice({.uid = std::move(uid),
                              .name = std::move(name),
                              .inputChannels = inputs,
                              .outputChannels = outputs,
                              .bluetooth = bluetooth,
                              .builtIn = builtIn});
  }
  std::optional<DeviceId> resolve() { return resolveCaptureDevice(system_, defaults_); }

  platform::testing::TemporaryFolder folder_;
  FakeAudioSystem system_;
  platform::store::UserDefaults defaults_{folder_.path() / "defaults.json"};
};

TEST_F(CaptureDeviceTest, OutputOnlyDeviceIsNoInput) {
  const auto mic = add("mic", "Microphone");
  add("speakers", "Speakers", false, false, 0, 2);
  EXPECT_EQ(AudioDevice::devices(system_, DeviceScope::input),
            (std::vector<AudioDevice>{{"mic", "Microphone"}}));
  EXPECT_EQ(AudioDevice::devices(system_, DeviceScope::output),
            (std::vector<AudioDevice>{{"speakers", "Speakers"}}));
  EXPECT_FALSE(AudioDevice::deviceID(system_, "speakers", DeviceScope::input));
  EXPECT_EQ(AudioDevice::deviceID(system_, "mic", DeviceScope::input), mic);
  EXPECT_EQ(AudioDevice::deviceIDs(system_, DeviceScope::input), std::vector<DeviceId>{mic});
}

TEST_F(CaptureDeviceTest, PickedDeviceWinsEvenWhenBluetooth) {
  const auto wired = add("wired", "USB Mic");
  const auto headset = add("headset", "Headset", true);
  system_.setDefaultDevice(DeviceScope::input, wired);
  defaults_.set("audioInputDeviceUID", "headset");
  EXPECT_EQ(resolve(), headset);
}

struct ChoiceCase {
  const char* name;
  bool pickDisconnected;
  bool avoidBluetooth;
  bool rememberWired;
  bool hasBuiltIn;
  const char* expected;  // uid of the chosen device
};

class CaptureChoiceTest : public CaptureDeviceTest,
                          public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(CaptureChoiceTest, BluetoothDefaultGivesWayAsTheSettingsSay) {
  const auto& param = GetParam();
  add("wired", "USB Mic");
  if (param.hasBuiltIn) add("builtin", "Internal Mic", false, true);
  const auto headset = add("headset", "Headset", true);
  system_.setDefaultDevice(DeviceScope::input, headset);
  if (param.pickDisconnected) defaults_.set("audioInputDeviceUID", "gone");
  defaults_.set("avoidBluetoothMicrophone", param.avoidBluetooth);
  if (param.rememberWired) defaults_.set("lastWiredDefaultInputUID", "wired");

  const auto chosen = resolve();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(system_.device(*chosen)->uid, param.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureChoiceTest,
    ::testing::Values(ChoiceCase{"avoidanceOff", false, false, true, true, "headset"},
                      ChoiceCase{"rememberedWired", false, true, true, true, "wired"},
                      ChoiceCase{"pickedGoneFallsBackWithTheRule", true, true, true, false,
                                 "wired"},
                      ChoiceCase{"builtInWhenNoneRemembered", false, true, false, true, "builtin"},
                      ChoiceCase{"desktopWithoutMicrophone", false, true, false, false, "headset"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureDeviceTest, WiredDefaultIsRememberedAtTheFirstChoice) {
  const auto wired = add("wired", "USB Mic");
  system_.setDefaultDevice(DeviceScope::input, wired);
  EXPECT_FALSE(defaults_.contains("lastWiredDefaultInputUID"));
  EXPECT_EQ(resolve(), wired);
  EXPECT_EQ(defaults_.stringForKey("lastWiredDefaultInputUID"), "wired");
}

TEST_F(CaptureDeviceTest, NoInputAtAllIsNoChoice) {
  add("speakers", "Speakers", false, false, 0, 2);
  EXPECT_FALSE(resolve());
  EXPECT_EQ(deviceSummary(system_, defaults_),
            "defaultDevice=nil inputDevices=0 captureDevice=nil");
}

TEST_F(CaptureDeviceTest, SummaryNamesTheDefaultTheCountAndTheChoice) {
  add("wired", "USB Mic");
  const auto headset = add("headset", "Headset", true);
  system_.setDefaultDevice(DeviceScope::input, headset);
  defaults_.set("avoidBluetoothMicrophone", false);
  EXPECT_EQ(deviceSummary(system_, defaults_),
            "defaultDevice=Headset inputDevices=2 captureDevice=Headset, Bluetooth");
}

TEST_F(CaptureDeviceTest, DeviceWithoutNameIsLabelledByIdAndNotListed) {
  add("first", "First");
  const auto unnamed = add("unnamed", "");
  EXPECT_EQ(describeDevice(system_, unnamed), "device " + std::to_string(unnamed));
  EXPECT_EQ(AudioDevice::devices(system_, DeviceScope::input).size(), 1u);
}

TEST_F(CaptureDeviceTest, DefaultNamesFollowTheSystemDefaults) {
  const auto mic = add("mic", "Microphone");
  const auto speakers = add("speakers", "Speakers", false, false, 0, 2);
  EXPECT_FALSE(AudioDevice::defaultInputDeviceName(system_));
  system_.setDefaultDevice(DeviceScope::input, mic);
  system_.setDefaultDevice(DeviceScope::output, speakers);
  EXPECT_EQ(AudioDevice::defaultInputDeviceName(system_), "Microphone");
  EXPECT_EQ(AudioDevice::defaultOutputDeviceName(system_), "Speakers");
}

}  // namespace
}  // namespace sayl
