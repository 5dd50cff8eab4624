#include "app/ui/visualizer/keyboard_diagnostics.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/audio/audio_device.h"
#include "platform/files/read_file.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace keyboard_diagnostics_test {

using namespace std::chrono_literals;

// 2026-01-31T08:15:02Z
const std::chrono::system_clock::time_point kStamp =
    std::chrono::system_clock::time_point(1769847302s);

struct LogFixture {
  platform::testing::TemporaryFolder folder;
  std::filesystem::path file = KeyboardDiagnostics::levelsLogURL(folder.path());

  KeyboardDiagnostics::Environment environment(bool underTests = false) {
    return {.levelsLog = file,
            .isRunningTests = underTests,
            .inputDeviceName = [] { return std::string("Desk Mic"); },
            .now = [] { return kStamp; }};
  }
  std::string contents() const { return platform::files::readWholeFile(file).value_or(""); }
  void write(const std::string& text) const {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
};

TEST(KeyboardDiagnostics, WritesOneSortedLineWithTheInputIntoANewFolder) {
  LogFixture fixture;
  KeyboardDiagnostics diagnostics(fixture.environment());
  diagnostics.recordLevels({{"style", "bars"}, {"samples", "120"}, {"input", "ignored"}});
  diagnostics.flush();
  EXPECT_EQ(fixture.file.parent_path().filename(), "Diagnostics");
  EXPECT_EQ(fixture.contents(),
            "2026-01-31T08:15:02Z visualizer_levels input=Desk_Mic samples=120 style=bars\n");
}

TEST(KeyboardDiagnostics, KeepsTheLast200LinesInCallOrder) {
  LogFixture fixture;
  std::string old;
  for (int line = 0; line < 200; ++line) old += "old " + std::to_string(line) + "\n";
  fixture.write(old);
  KeyboardDiagnostics diagnostics(fixture.environment());
  diagnostics.recordLevels({{"samples", "1"}});
  diagnostics.recordLevels({{"samples", "2"}});
  diagnostics.flush();
  const std::string text = fixture.contents();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 200);
  EXPECT_EQ(text.find("old 0\n"), std::string::npos);
  EXPECT_EQ(text.find("old 1\n"), std::string::npos);
  EXPECT_EQ(text.rfind("old 2\n", 0), 0u);
  EXPECT_LT(text.find("samples=1"), text.find("samples=2"));
  EXPECT_EQ(text.back(), '\n');
}

TEST(KeyboardDiagnostics, RewritesBlankLinesAwayAndUnreadableFilesAsNew) {
  const std::pair<const char*, const char*> cases[] = {
      {"a\n\n\nb", "a\nb\nnew\n"},
      {"\xff\xfe not text\n", "new\n"},
      {"", "new\n"},
  };
  for (const auto& [before, after] : cases) {
    LogFixture fixture;
    fixture.write(before);
    KeyboardDiagnostics::appendVisualizerLevelsLine(fixture.file, "new");
    EXPECT_EQ(fixture.contents(), after) << before;
  }
}

TEST(KeyboardDiagnostics, UnderTestsNothingIsWritten) {
  LogFixture fixture;
  KeyboardDiagnostics diagnostics(fixture.environment(true));
  diagnostics.recordLevels({{"samples", "1"}});
  diagnostics.flush();
  EXPECT_FALSE(std::filesystem::exists(fixture.file.parent_path()));
}

TEST(KeyboardDiagnostics, AnInputNameCannotSplitAnItemOrARecord) {
  const std::pair<const char*, const char*> cases[] = {
      {"Desk Mic", "Desk_Mic"},
      {"USB\nMic\r2", "USB_Mic_2"},
      {"Tab\tVoice", "Tab_Voice"},
      {"Line\xe2\x80\xa8Sep", "Line_Sep"},  // U+2028
      {"No\xc2\xa0"
       "Break",
       "No_Break"},  // U+00A0
      {"Bell\x07"
       "Mic",
       "Bell_Mic"},
      {"Mikrofon (Ã¼ber)", "Mikrofon_(Ã¼ber)"},
  };
  for (const auto& [name, label] : cases) {
    EXPECT_EQ(KeyboardDiagnostics::inputLabel(name), label) << name;
  }
}

TEST(KeyboardDiagnostics, TheChosenInputWhenPresentElseTheDefaultElseUnknown) {
  const std::vector<AudioDevice> inputs = {{"usb-1", "Desk Mic"}, {"usb-2", "Headset"}};
  EXPECT_EQ(KeyboardDiagnostics::inputDeviceName("usb-2", inputs, "Built-in"), "Headset");
  EXPECT_EQ(KeyboardDiagnostics::inputDeviceName("gone", inputs, "Built-in"), "Built-in");
  EXPECT_EQ(KeyboardDiagnostics::inputDeviceName(std::nullopt, inputs, "Built-in"), "Built-in");
  EXPECT_EQ(KeyboardDiagnostics::inputDeviceName("gone", inputs, std::nullopt), "unknown");
}

}  // namespace keyboard_diagnostics_test
}  // namespace sayl
