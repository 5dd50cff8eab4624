#include "engine/foundation/log_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace log_console_test {
namespace {

// Points a file descriptor at a file while alive; a read-only one refuses every write.
class Redirection {
 public:
  Redirection(int fd, std::filesystem::path file, bool writable) : fd_(fd), file_(std::move(file)) {
    std::ofstream(file_).flush();
    std::fflush(nullptr);
    saved_ = ::dup(fd_);
    const int target = ::open(file_.c_str(), writable ? O_WRONLY | O_TRUNC : O_RDONLY);
    ::dup2(target, fd_);
    ::close(target);
  }
  ~Redirection() { restore(); }
  Redirection(const Redirection&) = delete;
  Redirection& operator=(const Redirection&) = delete;

  std::string text() {
    restore();
    std::ifstream in(file_);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
    saved_ = -1;
  }

  int fd_;
  std::filesystem::path file_;
  int saved_ = -1;
};

// A console line goes to standard error in the mirror's form; when standard error refuses it,
// the console and the logger's own mirror each say so on standard output, in their own words.
TEST(LogConsoleTest, WritesTheMirrorsLineOrSaysWhyNot) {
  LogConsole console;
  const auto throughConsole = [&] {
    console.write(AppLogger::Level::warning, "AsrManager", "Model not loaded");
  };
  const auto throughMirror = [] {
    AppLogger::mirrorToStandardError(AppLogger::Level::warning, "AsrManager", "Model not loaded");
  };
  struct Case {
    const char* name;
    std::function<void()> write;
    bool standardErrorWritable;
    const char* standardError;  // a pattern
    const char* standardOutput;
  };
  const Case cases[] = {
      {"console", throughConsole, true,
       R"(\[\d\d:\d\d:\d\d\.\d\d\d\] \[WARN\] \[Corvane\.AsrManager\] Model not loaded\n)", ""},
      {"console, standard error closed to writing", throughConsole, false, "",
       "Fatal: Failed to write to standard error. Underlying error: Bad file descriptor\n"},
      {"logger's mirror, standard error closed to writing", throughMirror, false, "",
       "Failed to write to stderr: Bad file descriptor\n"},
  };
  platform::testing::TemporaryFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Redirection output(STDOUT_FILENO, folder / "stdout.txt", true);
    Redirection error(STDERR_FILENO, folder / "stderr.txt", c.standardErrorWritable);
    c.write();
    const std::string written = error.text();
    EXPECT_EQ(output.text(), c.standardOutput);
    EXPECT_TRUE(std::regex_match(written, std::regex(c.standardError))) << written;
  }
}

}  // namespace
}  // namespace log_console_test
}  // namespace corvane
