#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace sayl {

// The partial texts of one streaming-recognizer run, shared between the transcription service and
// the recognizer's partial handler, which calls record() on the recognizer's own thread. Every
// access takes the probe's lock. The count only grows: comparing it before and after handing a
// buffer over tells whether any text arrived meanwhile.
class LivePartialProbe {
 public:
  struct Snapshot {
    std::uint64_t count = 0;
    // Committed and current text joined, a lone trailing capitalised word held back.
    std::string text;
  };

  // Counts a partial report and makes `text` the current run's text; returns the session's whole
  // text so far, a lone trailing capitalised word held back.
  std::string record(std::string_view text);

  // Appends the current run's text to the committed text before the recognizer restarts from
  // nothing; the current text becomes empty.
  void commitSession();

  std::uint64_t count() const;
  Snapshot snapshot() const;

  // The committed text followed by a recognizer's final text of the current run.
  std::string joinedWithCommitted(std::string_view finalText) const;

 private:
  mutable std::mutex lock_;
  std::uint64_t count_ = 0;
  std::string committed_;
  std::string session_;
};

}  // namespace sayl
