#pragma once

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/audio_meter_frame.h"
#include "app/audio/audio_recorder_error.h"
#include "app/audio/live_pcm_chunk.h"
#include "app/audio/recording_sample_sink.h"
#include "platform/clock/clock.h"

namespace platform::async {
class SerialExecutor;
}
namespace platform::audio {
class AudioSystem;
}
namespace platform::store {
class UserDefaults;
}

namespace sayl {

class RecorderActor;

// The one recorder of the process: keeps the microphone ready between recordings, writes each
// recording to its own temporary WAV file (16 kHz, mono, 32-bit float, pre-roll first) and
// streams meter frames and, for live recordings, the converted audio. An actor: every operation
// hops onto the recorder's own serial executor and resumes the caller on its thread; operations
// that wait let other operations of the recorder run meanwhile.
//
// It follows the settings "keepMicrophoneWarm", "audioInputDeviceUID" and
// "avoidBluetoothMicrophone" and the system's input devices on its own.
class AudioRecorder {
 public:
  struct Environment {
    platform::audio::AudioSystem& audio;
    platform::store::UserDefaults& defaults;
    // The continuous clock: the recorder's waits, its watchdog and the age of captured audio.
    platform::clock::Clock& clock;
    // Where recordings are written: a per-user private folder (see privateTemporaryFolder).
    std::filesystem::path recordingsFolder;
    // Whether the user lets the application record. None: always.
    std::function<bool()> recordPermission;
    // Follows each recording's samples as its file receives them. None: nothing does.
    RecordingSampleSinkFactory recordingSamples;
  };

  explicit AudioRecorder(Environment environment);
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;
  // Closes the capture and ends an active recording (its file stays); the operations in hand end
  // first, as with endWaits().
  ~AudioRecorder();

  // The application is ending: every wait of the recorder's operations ends now, and every later
  // one at once. A stop that settles finishes its file at once; a start that waits to retry, or a
  // wait for a usable input, ends with platform::CancellationError. Returns once they have
  // unwound and handed their outcome on to the callers' threads (or after two seconds when the
  // recorder's thread is stuck).
  void endWaits();

  // Starts a recording into a new file "sayl-recording-<UUID>.wav" in the recordings folder and
  // returns its path; with `live` the live stream is opened first. Throws AudioRecorderError:
  // failedToStart while a recording runs or when the capture or the file cannot start,
  // noMicrophone when there is no input device at all, inputFormatUnavailable when the input
  // cannot be configured after four attempts.
  QCoro::Task<std::filesystem::path> startRecording(bool live);

  // Ends the recording after the last captured audio reached the file and returns the file,
  // which the caller owns from then on. Throws AudioRecorderError::noActiveRecording.
  QCoro::Task<std::filesystem::path> stopRecording();

  // Ends an active recording and deletes its file; nothing without one.
  QCoro::Task<void> cancelRecording();

  // The meter stream of the current (or next) recording; it ends when that recording ends.
  QCoro::Task<AudioMeterStream> meterFrames();

  // The live stream of the current live recording, handed out once: the one caller that takes
  // it is its only reader. None when the recording is not live or the stream was taken.
  QCoro::Task<std::optional<LivePCMStream>> takeLiveStream();
  // Ends the live stream; chunks of the recording after this are dropped.
  QCoro::Task<void> finishLiveStream();

  // Readies the capture ahead of the next recording: prepared, or running ("keepMicrophoneWarm")
  // so that recordings begin with up to 0.3 s of pre-roll. Failures are logged, not thrown.
  QCoro::Task<void> primeCapture();

  // Disposes of the capture; ends an active recording unless `keepRecording`.
  QCoro::Task<void> tearDownCapture(bool keepRecording);

  // Waits, polling, until an input exists that delivers audio (a Bluetooth input is taken on
  // trust); false when `timeout` passes first.
  QCoro::Task<bool> waitForUsableInput(platform::clock::Duration timeout);

  // Whether any input device exists at all.
  QCoro::Task<bool> hasInputDevice();

  // "defaultDevice=<name|nil> inputDevices=<n> captureDevice=<label|nil>", for logs.
  QCoro::Task<std::string> inputDiagnostics();

  // Whether a recording is active (its writer installed).
  QCoro::Task<bool> hasActiveWriter();

  // Called on the recorder's executor when the capture of a recording was lost for good, with
  // true when the recording holds no audio at all. The recording stays active until its owner
  // stops or cancels it.
  QCoro::Task<void> setCaptureLostHandler(std::function<void(bool neverDelivered)> handler);

  // Seconds of pre-roll at the head of the current or last recording.
  QCoro::Task<double> currentPreRollSeconds();
  // Statistics of the recording that ended last (0 and empty before the first).
  QCoro::Task<double> lastVoicedSeconds();
  QCoro::Task<float> lastPeakRMS();
  QCoro::Task<std::vector<std::string>> lastCaptureInterruptions();
  QCoro::Task<std::optional<std::string>> lastWriteFailure();
  // The label of the input bound last ("unknown" before the first).
  QCoro::Task<std::string> inputDescription();

  // Whether the application may record. A Linux desktop session asks no permission for the
  // microphone, so this answers true at once.
  static QCoro::Task<bool> requestMicrophoneAccess();

 private:
  std::unique_ptr<platform::async::SerialExecutor> executor_;
  std::shared_ptr<RecorderActor> actor_;
};

}  // namespace sayl
