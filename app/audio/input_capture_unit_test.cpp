#include "app/audio/input_capture_unit.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/audio/audio_error.h"
#include "platform/audio/testing/fake_audio_system.h"

namespace sayl {
namespace {

using platform::audio::AudioError;
using platform::audio::AudioErrorKind;
using platform::audio::testing::FakeAudioSystem;

class InputCaptureUnitTest : public ::testing::Test {
 protected:
  std::unique_ptr<InputCaptureUnit> configure(platform::audio::DeviceId device) {
    return InputCaptureUnit::configure(
        system_, device, 2048, [this] { ++changes_; },
        [this](const std::shared_ptr<platform::audio::PcmBuffer>& chunk) {
          delivered_ += chunk->frameLength();
        });
  }

  FakeAudioSystem system_;
  std::atomic<int> changes_{0};
  std::atomic<std::uint32_t> delivered_{0};
};

TEST_F(InputCaptureUnitTest, ClientFormatHasAtMostTwoChannels) {
  const auto wide = system_.addDevice({.uid = "wide", .name = "Wide", .inputChannels = 4});
  const auto mono = system_.addDevice({.uid = "mono", .name = "Mono", .inputChannels = 1});
  EXPECT_EQ(configure(wide)->format()->channelCount, 2u);
  EXPECT_EQ(configure(mono)->format()->channelCount, 1u);
}

struct OpenFailure {
  const char* name;
  AudioErrorKind kind;
  InputCaptureErrorKind expected;
  const char* description;
};

class InputCaptureOpenFailureTest : public InputCaptureUnitTest,
                                    public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(InputCaptureOpenFailureTest, SoundServerErrorsBecomeCaptureErrors) {
  const auto mic = system_.addDevice({.uid = "mic", .name = "Mic"});
  system_.failNextOpen(AudioError(GetParam().kind, "refused"));
  try {
    configure(mic);
    FAIL() << "configured";
  } catch (const InputCaptureError& error) {
    EXPECT_EQ(error.kind(), GetParam().expected);
    EXPECT_STREQ(error.what(), GetParam().description);
  }
  EXPECT_EQ(system_.openCaptureCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, InputCaptureOpenFailureTest,
    ::testing::Values(OpenFailure{"noFormat", AudioErrorKind::noInputFormat,
                                  InputCaptureErrorKind::noInputFormat, "noInputFormat"},
                      OpenFailure{"deviceGone", AudioErrorKind::noSuchDevice,
                                  InputCaptureErrorKind::unavailable,
                                  "unavailable(step: \"set device\", status: -1)"},
                      OpenFailure{"streamRefused", AudioErrorKind::streamFailed,
                                  InputCaptureErrorKind::unavailable,
                                  "unavailable(step: \"initialize\", status: -1)"},
                      OpenFailure{"noServer", AudioErrorKind::serverUnavailable,
                                  InputCaptureErrorKind::unavailable,
                                  "unavailable(step: \"create\", status: -1)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputCaptureUnitTest, StopAndDrainDeliversThePartialChunkAndCanStartAgain) {
  const auto mic = system_.addDevice({.uid = "mic", .name = "Mic"});
  auto unit = configure(mic);
  ASSERT_EQ(unit->start(), 0);
  EXPECT_TRUE(unit->isRunning());
  system_.deliver(mic, 2348);
  EXPECT_EQ(delivered_, 2048u);
  unit->stopAndDrain();
  EXPECT_EQ(delivered_, 2348u);
  EXPECT_FALSE(unit->isRunning());
  unit->stopAndDrain();
  EXPECT_EQ(delivered_, 2348u);
  EXPECT_EQ(unit->start(), 0);
}

TEST_F(InputCaptureUnitTest, FailedStartReportsAStatus) {
  const auto mic = system_.addDevice({.uid = "mic", .name = "Mic"});
  auto unit = configure(mic);
  system_.setStartFails(mic, true);
  EXPECT_NE(unit->start(), 0);
  EXPECT_FALSE(unit->isRunning());
}

TEST_F(InputCaptureUnitTest, DisposedUnitDeliversItsLastChunkOnceAndNothingAfter) {
  const auto mic = system_.addDevice({.uid = "mic", .name = "Mic"});
  auto unit = configure(mic);
  unit->start();
  system_.deliver(mic, 300);
  unit->dispose();
  EXPECT_EQ(delivered_, 300u);
  unit->dispose();
  system_.deliver(mic, 4096);
  EXPECT_EQ(delivered_, 300u);
  EXPECT_EQ(system_.openCaptureCount(), 0u);
  EXPECT_FALSE(unit->isStillUsable());
}

TEST_F(InputCaptureUnitTest, UnplugAndRateChangeMakeTheUnitUnusable) {
  const auto first = system_.addDevice({.uid = "first", .name = "First"});
  const auto second = system_.addDevice({.uid = "second", .name = "Second"});
  auto unplugged = configure(first);
  auto retuned = configure(second);
  EXPECT_TRUE(unplugged->isStillUsable());
  system_.removeDevice(first);
  system_.setNominalSampleRate(second, 44100);
  EXPECT_FALSE(unplugged->isStillUsable());
  EXPECT_FALSE(retuned->isStillUsable());
  EXPECT_GE(changes_, 2);
}

}  // namespace
}  // namespace sayl
