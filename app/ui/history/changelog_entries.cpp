#include "app/ui/history/changelog_entries.h"

namespace sayl {

const std::vector<ChangelogEntry>& changelogEntries() {
  static const std::vector<ChangelogEntry> entries = {
      {"0.1.0",
       "December 2026",
       {
           "Sayl for the Linux desktop: hold the right Alt key, speak, release, and your words are "
           "transcribed on this computer and pasted where you were typing. Nothing leaves it.",
           "Parakeet and Whisper models download from the Models tab or the onboarding, with "
           "their progress shown; the Silero detector keeps holds without speech out of your "
           "text.",
           "Type as You Speak types the words of a live model while you talk, and finishes with "
           "the final transcript.",
           "Runs on X11 and, with access to the input devices, on Wayland; paste goes through "
           "the clipboard and the keyboard, and gives your clipboard back.",
           "History with search, stars and notes; word mappings, cleanup patterns and snippets; "
           "a status-area menu; light and dark appearance.",
           "Keyboard shortcuts: Ctrl+R to record, Esc to discard, Ctrl+Y for History and "
           "Ctrl+Shift+S to star a transcript.",
       }},
  };
  return entries;
}

}  // namespace sayl
