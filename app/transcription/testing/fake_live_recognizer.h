#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/transcription/live_recognizer.h"
#include "platform/audio/pcm_buffer.h"

namespace sayl::testing {

// A recognizer that records what it is given. `textOn` decides, per appended buffer (counting
// from 0, replays included), whether a partial report arrives during the append; `failOn` whether
// the append fails.
class FakeLiveRecognizer final : public LiveRecognizer {
 public:
  struct Append {
    std::uint32_t frames = 0;
    float firstSample = 0;
  };

  std::function<bool(int index, const platform::audio::PcmBuffer& buffer)> textOn;
  std::function<bool(int index)> failOn;
  bool failReset = false;
  bool unified = false;

  const std::vector<Append>& appends() const { return appends_; }
  int resets() const { return resets_; }
  int commits() const { return commits_; }

  QCoro::Task<void> append(std::shared_ptr<const platform::audio::PcmBuffer> buffer) override {
    const int index = static_cast<int>(appends_.size());
    Append append;
    if (buffer) {
      append.frames = buffer->frameLength();
      if (append.frames > 0) append.firstSample = buffer->samples(0)[0];
    }
    appends_.push_back(append);
    if (failOn && failOn(index)) throw std::runtime_error("recognizer failed");
    if (buffer && textOn && textOn(index, *buffer)) ++count_;
    co_return;
  }

  QCoro::Task<void> reset() override {
    ++resets_;
    if (failReset) throw std::runtime_error("reset failed");
    co_return;
  }

  std::uint64_t partialCount() const override { return count_; }
  void commitSession() override { ++commits_; }
  bool restartsInPauses() const override { return unified; }

 private:
  std::vector<Append> appends_;
  std::uint64_t count_ = 0;
  int resets_ = 0;
  int commits_ = 0;
};

}  // namespace sayl::testing
