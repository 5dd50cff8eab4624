#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>

namespace platform::audio {
class PcmBuffer;
}

namespace sayl {

// What the live gating feeds: the open session's streaming recognizer together with the session's
// partial-text probe. The service implements it over its loaded live engine.
class LiveRecognizer {
 public:
  virtual ~LiveRecognizer() = default;

  // Hands one buffer to the recognizer; partial reports may arrive while it decodes. Throws the
  // recognizer's error.
  virtual QCoro::Task<void> append(std::shared_ptr<const platform::audio::PcmBuffer> buffer) = 0;
  // Starts the recognizer from nothing. Throws the recognizer's error.
  virtual QCoro::Task<void> reset() = 0;
  // How many partial reports the session's probe has received so far (read under its lock).
  virtual std::uint64_t partialCount() const = 0;
  // Moves the current run's text into the session's committed text (under the probe's lock), so
  // the session keeps it while the recognizer starts over.
  virtual void commitSession() = 0;
  // Whether the recognizer is restarted in long pauses that give no text (the unified one).
  virtual bool restartsInPauses() const = 0;
};

}  // namespace sayl
