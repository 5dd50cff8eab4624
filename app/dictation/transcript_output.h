#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <string>

#include "app/text/paste_outcome.h"
#include "app/text/text_target.h"

namespace sayl {

// The paste service as the coordinator uses it: a finished transcript pasted into the
// application that was in front at the press. Main thread.
class TranscriptOutput {
 public:
  virtual ~TranscriptOutput() = default;

  // Whether the text was delivered, or left on the clipboard for the user; `targetPid` none pastes
  // into the application in front.
  virtual QCoro::Task<PasteOutcome> pasteTranscript(std::string text,
                                                    std::optional<std::int32_t> targetPid) = 0;

  // What the window with the focus now is, for the notice of a transcript left on the clipboard:
  // the keys that paste there.
  virtual TextTarget focusedTextTarget() = 0;
};

}  // namespace sayl
