#include "app/dictation/diagnosis_note.h"
#include "app/transcription/live_voice_gating.h"

#include <gtest/gtest.h>

namespace sayl {
namespace {

TEST(DiagnosisNoteTest, WritesAGapWithOneDecimalAndAnEnDash) {
  EXPECT_EQ(formatLiveGap({1.24, 3.5, 2.0}), "1.2\u20133.5 s (2.0 s of speech produced no text)");
}

TEST(DiagnosisNoteTest, GivesOneReasonPerCauseAndNoneWithoutCauses) {
  EXPECT_TRUE(diagnosisReasons({}, {}, std::nullopt).empty());
  EXPECT_EQ(diagnosisReasons({{1, 2, 1}, {4, 6.5, 2}}, {}, std::nullopt),
            std::vector<std::string>{"Live text stopped mid-speech at 1.0\u20132.0 s (1.0 s of "
                                     "speech produced no text); 4.0\u20136.5 s (2.0 s of speech "
                                     "produced no text)"});
  EXPECT_EQ(diagnosisReasons({{1, 2, 1}}, {"2.1s", "7.0s"}, std::nullopt),
            (std::vector<std::string>{
                "Live text stopped mid-speech at 1.0\u20132.0 s (1.0 s of speech produced no text)",
                "Microphone restarted at 2.1s; 7.0s"}));
  EXPECT_EQ(diagnosisReasons({}, {}, "2.3 s: disk full"),
            std::vector<std::string>{"Recording stopped being saved at 2.3 s: disk full"});
}

TEST(DiagnosisNoteTest, LaysOutReasonsModelDateAndTranscript) {
  const DiagnosisNote note{.reasons = {"Microphone restarted at 3.0s"},
                           .modelName = "Fast English",
                           .internalName = "parakeet-tdt-0.6b-v2",
                           .recordedAt = "Dec 16, 2026, 9:00:00 AM",
                           .transcript = "First line\nsecond line"};
  EXPECT_EQ(note.text(),
            "Microphone restarted at 3.0s\n"
            "\n"
            "Model: Fast English (parakeet-tdt-0.6b-v2)\n"
            "Recorded: Dec 16, 2026, 9:00:00 AM\n"
            "\n"
            "Transcript:\n"
            "First line\nsecond line\n");
}

TEST(DiagnosisNoteTest, DatesTheRecordingInTheUsersCalendar) {
  const auto text = formatRecordedAt(std::chrono::system_clock::now());
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text.find(':'), std::string::npos) << text;
}

}  // namespace
}  // namespace sayl
