#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::async {
class SerialExecutor;
}

namespace sayl {

struct AudioDevice;

// The visualizer level log: one line of level statistics per utterance, to the system log and to
// a small rolling text file of the last 200 lines that the Diagnostics page reveals. Lines are
// formatted on the caller's thread; the file is read, trimmed and rewritten on a serial queue of
// its own, so appends never overlap.
class KeyboardDiagnostics {
 public:
  using Fields = std::map<std::string, std::string>;

  struct Environment {
    std::filesystem::path levelsLog;
    bool isRunningTests = false;
    // The name of the input the level came from, before it is made fit for a log item.
    std::function<std::string()> inputDeviceName;
    std::function<std::chrono::system_clock::time_point()> now = &std::chrono::system_clock::now;
  };

  explicit KeyboardDiagnostics(Environment environment);
  ~KeyboardDiagnostics();

  // "Diagnostics/visualizer-levels.log" in the application's data folder.
  static std::filesystem::path levelsLogURL(const std::filesystem::path& applicationSupport);

  // Formats one line of `fields` (plus the input's label) and queues it for the file. Does
  // nothing under tests.
  void recordLevels(Fields fields);
  // Waits until the queued lines are in the file.
  void flush();

  // The line: the UTC time, "visualizer_levels", then key=value items in key order.
  static std::string levelLine(std::chrono::system_clock::time_point now, const Fields& fields);
  // An input's name as one log item: every white-space or control character becomes "_", so a
  // device name can neither split the item nor the record.
  static std::string inputLabel(std::string_view deviceName);
  // The name of the chosen input when it is present, else of the default input, else "unknown".
  static std::string inputDeviceName(const std::optional<std::string>& chosenUid,
                                     const std::vector<AudioDevice>& inputs,
                                     const std::optional<std::string>& defaultInputName);
  // Adds `line` to the file, keeping the last 200 lines. Failures lose the line, nothing more.
  static void appendVisualizerLevelsLine(const std::filesystem::path& file,
                                         const std::string& line);

  static constexpr std::size_t kMaxLines = 200;

 private:
  Environment environment_;
  std::unique_ptr<platform::async::SerialExecutor> queue_;
};

}  // namespace sayl
