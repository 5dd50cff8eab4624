#pragma once

#include <optional>

#include "platform/error/error.h"

namespace sayl {

// Why the coordinator cannot take new work right now.
enum class BusyReason { recording, starting, loadingModel, transcribing };

enum class DictationErrorKind { busy, audioUnresponsive, stillTranscribing };

// What the coordinator throws to the user interface; what() is shown to the user as it stands.
class DictationError : public platform::KindedError<DictationErrorKind> {
 public:
  static DictationError busy(BusyReason reason);
  static DictationError audioUnresponsive();
  static DictationError stillTranscribing();

  // The reason of a `busy` error; none for the other kinds.
  std::optional<BusyReason> busyReason() const { return busyReason_; }

 private:
  DictationError(DictationErrorKind kind, std::optional<BusyReason> reason);

  std::optional<BusyReason> busyReason_;
};

}  // namespace sayl
