#pragma once

#include <QString>

#include <string_view>

namespace platform::desktop {
class Pasteboard;
}

namespace sayl {

// What a copy control reports after writing a transcript to the clipboard.
struct CopyFeedback {
  bool copied = false;
  QString label;  // "Copied", or "Copy failed" (shown in the alert colour)

  friend bool operator==(const CopyFeedback&, const CopyFeedback&) = default;
};

// Writes `text` to the clipboard and says "Copied" only when the clipboard reads it back: a
// clipboard that drops the write (no owner, a manager that refuses it) reports a failure instead
// of a copy that never happened.
CopyFeedback copyTranscript(platform::desktop::Pasteboard& pasteboard, std::string_view text);

}  // namespace sayl
