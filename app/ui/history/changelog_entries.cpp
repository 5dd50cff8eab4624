#include "app/ui/history/changelog_entries.h"

namespace sayl {

const std::vector<ChangelogEntry>& changelogEntries() {
  static const std::vector<ChangelogEntry> entries = {
      {"1.5.0",
       "November 2026",
       {
           "A redesigned Sayl: a new record orb, a cleaner transcript page with Copy, Share and "
           "New Recording to hand, and refreshed visualisers, now Vapour, Slipstream, Aurora and "
           "Lumen.",
           "Pro Multilingual is now Parakeet Ultra, more accurate across its 25 languages. M1 Macs "
           "are offered a compact All Languages model that runs on them.",
           "With AirPods or other Bluetooth headphones connected, Sayl records from your Mac's "
           "microphone so your audio isn't interrupted. You can turn this off in Settings.",
           "New Restore Accents option puts the accents back on words like café and cliché.",
           "Recordings Sayl couldn't finish, after a crash or a failed transcription, are now kept "
           "and can be transcribed from the new Diagnostics tab.",
           "Keyboard shortcuts: ⌘R to record, Esc to discard, ⌘Y for History and ⇧⌘S to star a "
           "transcript.",
           "Type as You Speak no longer loses words after a long pause, and stops cleanly if you "
           "click elsewhere in the same app.",
           "Holding the hotkey no longer stops a dictation after a few seconds while Type as You "
           "Speak is typing.",
           "The hotkey no longer gets stuck after sleep, and accented characters and emoji are no "
           "longer split while typing.",
       }},
      {"1.4.0",
       "September 2026",
       {
           "New Pro English model: faster, more accurate, and live. New Pro Live Multilingual "
           "model detects your language as you speak. New Max model for the highest accuracy "
           "across 14 languages. Older models stay available as Legacy with a one-tap upgrade.",
           "Type as You Speak now lives on the Models screen and is on by default with a live "
           "model.",
           "New visualiser styles for the recording indicator: Ember, Tide, Aurora and Lumen.",
           "The All Languages model now detects the language you're speaking instead of assuming "
           "English.",
           "If live typing stops partway, the rest of your dictation is transcribed and pasted "
           "rather than lost.",
           "Dictating just a number, like \"129\", is kept instead of being discarded as silence.",
           "Recording keeps a short pre-roll so your first syllable isn't clipped, and the start "
           "sound is no longer mistaken for speech.",
           "Pressing the hotkey while a dictation is still processing now beeps instead of getting "
           "stuck, and your recording is kept if transcription fails.",
       }},
      {"1.3.1",
       "July 2026",
       {
           "Feedback sounds now keep working after sleep or audio device changes.",
           "New Play Through setting to choose which speaker plays feedback sounds.",
           "Stalled model downloads retry automatically.",
       }},
      {"1.3.0",
       "July 2026",
       {
           "New Snippets: say a trigger phrase like \"insert my address\" and Sayl expands it into "
           "the full text you've saved.",
           "Word mappings, cleanup patterns, snippets and your spelling choice now sync across "
           "your devices with iCloud.",
           "Pro model downloads now show real progress, and a stalled download says so instead of "
           "sitting frozen.",
           "Fixed a rare crash when audio devices changed while an idle audio engine was being "
           "cleaned up.",
       }},
      {"1.2.2",
       "July 2026",
       {
           "Model downloads now show clearer progress.",
       }},
      {"1.2.1",
       "July 2026",
       {
           "Fixed a rare crash after waking from sleep.",
       }},
      {"1.2.0",
       "July 2026",
       {
           "New Pro Live English model: watch your words appear as you speak, then have the "
           "finished text pasted the instant you stop.",
           "New Type as You Speak option (experimental): with the live model, Sayl types directly "
           "at your cursor as you talk — your text cleanup, word mappings and spelling are applied "
           "on the fly.",
           "Copy a transcription straight from the History list with a right click.",
           "Improved stability when audio devices change or your Mac sleeps.",
       }},
      {"1.1.3",
       "July 2026",
       {
           "Fixed a crash that could occur when transcribing longer recordings.",
       }},
      {"1.1.2",
       "July 2026",
       {
           "Sayl now keeps its audio connection primed between dictations, so recording keeps "
           "working after your Mac wakes from sleep.",
           "New optional Instant Start setting removes all recording start-up delay.",
           "Improved recovery when the audio system does drop after a wake.",
           "Fixed a duplicate Dock icon that could appear after Sayl recovered from sleep.",
       }},
      {"1.1.1",
       "June 2026",
       {
           "Reliability and stability improvements.",
       }},
      {"1.1.0",
       "June 2026",
       {
           "Recording now reliably resumes after your Mac wakes from sleep or you close and reopen "
           "the lid — no more restarting the app.",
           "Onboarding asks whether you mostly dictate in English or in multiple languages and "
           "sets up the matching model for you.",
           "The main screen now shows your global shortcut, so it's clear you can dictate in any "
           "app.",
           "Added this What's New screen.",
       }},
      {"1.0.2",
       "June 2026",
       {
           "Behind-the-scenes improvements to the in-app updater.",
       }},
      {"1.0.1",
       "June 2026",
       {
           "Smoother idle animation.",
           "Onboarding and visual refinements.",
       }},
      {"1.0.0",
       "June 2026",
       {
           "First release of Sayl for Mac — hold your hotkey anywhere to dictate. Audio is "
           "transcribed on-device and pasted at your cursor.",
       }},
  };
  return entries;
}

}  // namespace sayl
