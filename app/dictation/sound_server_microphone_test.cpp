#include "app/dictation/sound_server_microphone.h"

#include <gtest/gtest.h>

#include "platform/audio/testing/fake_audio_system.h"

namespace sayl {
namespace {

using platform::audio::testing::FakeAudioSystem;
using platform::desktop::RecordPermission;

// The microphone counts as there only while the sound server lists one: not with speakers alone,
// and no longer once it was taken away.
TEST(SoundServerMicrophonePermission, GrantedOnlyWhileTheServerListsAMicrophone) {
  FakeAudioSystem audio;
  SoundServerMicrophonePermission permission(audio);
  EXPECT_EQ(permission.recordPermission(), RecordPermission::denied);

  audio.addDevice({.uid = "speakers", .name = "Speakers", .inputChannels = 0, .outputChannels = 2});
  EXPECT_EQ(permission.recordPermission(), RecordPermission::denied);

  const auto microphone = audio.addDevice({.uid = "mic", .name = "Microphone"});
  EXPECT_EQ(permission.recordPermission(), RecordPermission::granted);

  audio.removeDevice(microphone);
  EXPECT_EQ(permission.recordPermission(), RecordPermission::denied);
}

}  // namespace
}  // namespace sayl
