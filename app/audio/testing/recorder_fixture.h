#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/audio/audio_recorder.h"
#include "app/common/testing/finished_task.h"
#include "platform/async/detached_task.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/audio/testing/fake_audio_system.h"
#include "platform/clock/virtual_clock.h"
#include "platform/log/capture_sink.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace sayl::testing {

// A recorder on a fake sound server whose captures deliver on virtual time.
class RecorderFixture : public ::testing::Test {
 protected:
  explicit RecorderFixture(bool deliverOnClock = true)
      : system_(deliverOnClock ? &clock_ : nullptr) {}

  void TearDown() override {
    if (HasFailure())
      for (const auto& r : logs_.records()) std::fprintf(stderr, "LOG %s\n", r.message.c_str());
    recorder_.reset();
  }

  AudioRecorder& recorder() {
    if (!recorder_) {
      recorder_ = std::make_unique<AudioRecorder>(AudioRecorder::Environment{
          .audio = system_,
          .defaults = defaults_,
          .clock = clock_,
          .recordingsFolder = folder_.path(),
          .recordPermission = [this] { return permission_; },
          .recordingSamples = {},
      });
    }
    return *recorder_;
  }

  platform::audio::DeviceId addMicrophone(std::string uid, bool bluetooth = false,
                                          double rate = 48000) {
    const auto id = system_.addDevice({.uid = uid,
                                       .name = "Mic " + uid,
                                       .inputChannels = 1,
                                       .sampleRate = rate,
                                       .bluetooth = bluetooth});
    system_.setSignal(id, platform::audio::testing::FakeAudioSystem::sine(1000, rate, 0.5f));
    return id;
  }

  // Lets every job queued on the recorder run, and what they queued in turn.
  void sync() {
    for (int round = 0; round < 4; ++round) {
      auto barrier = platform::async::DetachedTask<bool>::start(
          [this] { return recorder().hasActiveWriter(); });
      while (!barrier.isFinished()) {
        platform::async::testing::settle();
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    }
    platform::async::testing::settle();
  }

  // Moves virtual time on in small steps, letting the recorder act at each.
  void advance(double totalSeconds) {
    sync();
    constexpr double step = 0.005;
    for (double moved = 0; moved < totalSeconds - 1e-9; moved += step) {
      clock_.advance(platform::clock::seconds(std::min(step, totalSeconds - moved)));
      sync();
    }
  }

  template <typename T, typename F>
  platform::async::DetachedTask<T> begin(F call) {
    auto task = platform::async::DetachedTask<T>::start(std::move(call));
    sync();
    return task;
  }

  std::optional<std::filesystem::path> startRecording(bool live = false) {
    auto task =
        begin<std::filesystem::path>([this, live] { return recorder().startRecording(live); });
    return valueOf(task);
  }

  std::optional<std::filesystem::path> stopRecording() {
    auto task = begin<std::filesystem::path>([this] { return recorder().stopRecording(); });
    advance(0.1);
    return valueOf(task);
  }

  template <typename T, typename F>
  T ask(F call) {
    auto task = begin<T>(std::move(call));
    return *valueOf(task);
  }

  void prime() {
    begin<void>([this] { return recorder().primeCapture(); });
  }

  // What the recorder tells its owner each time capture is lost: whether it never delivered.
  const std::vector<bool>& watchCaptureLosses() {
    begin<void>([this] {
      return recorder().setCaptureLostHandler(
          [this](bool neverDelivered) { captureLosses_.push_back(neverDelivered); });
    });
    return captureLosses_;
  }

  std::size_t countLogs(std::string_view prefix) const {
    const auto records = logs_.records();
    return std::count_if(records.begin(), records.end(),
                         [&](const auto& r) { return r.message.starts_with(prefix); });
  }

  template <typename T>
  static std::optional<AudioRecorderErrorKind> recorderErrorOf(
      const platform::async::DetachedTask<T>& task) {
    const auto error = errorOf(task);
    if (!error) return std::nullopt;
    try {
      std::rethrow_exception(error);
    } catch (const AudioRecorderError& recorderError) {
      return recorderError.kind();
    } catch (...) {
    }
    return std::nullopt;
  }

  platform::log::ScopedCaptureSink logs_;
  platform::testing::TemporaryFolder folder_;
  platform::clock::VirtualClock clock_;
  platform::audio::testing::FakeAudioSystem system_;
  platform::store::UserDefaults defaults_{folder_.path() / "defaults.json"};
  bool permission_ = true;
  std::vector<bool> captureLosses_;
  std::unique_ptr<AudioRecorder> recorder_;
};

}  // namespace sayl::testing
