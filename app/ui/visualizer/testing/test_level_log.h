#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/ui/visualizer/keyboard_diagnostics.h"
#include "app/ui/visualizer/level_display_item.h"
#include "platform/files/read_file.h"
#include "platform/testing/temporary_folder.h"

namespace sayl::testing {

// The level log that level displays write to while it exists, in a folder of its own.
class TestLevelLog {
 public:
  TestLevelLog() { LevelDisplayItem::setLevelLog(&log_); }
  ~TestLevelLog() { LevelDisplayItem::setLevelLog(nullptr); }
  TestLevelLog(const TestLevelLog&) = delete;
  TestLevelLog& operator=(const TestLevelLog&) = delete;

  // Every line in the file so far, once the queued ones are in.
  std::vector<std::string> lines() {
    log_.flush();
    const std::string text = platform::files::readWholeFile(file_).value_or("");
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

 private:
  platform::testing::TemporaryFolder folder_;
  std::filesystem::path file_ = KeyboardDiagnostics::levelsLogURL(folder_.path());
  KeyboardDiagnostics log_{
      {.levelsLog = file_, .inputDeviceName = [] { return std::string("Desk Mic"); }}};
};

}  // namespace sayl::testing
