#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/testing/temporary_folder.h"

namespace platform::testing {

// Puts the process under a locale that writes numbers the German way, a comma for the decimal
// point and a period between groups of three digits, for the C library and the C++ library
// alike, as the application runs once it adopted such a user's locale. The locale is compiled
// with localedef into the test's own folder and found through LOCPATH, so the machine needs the
// locale sources (Debian's "locales" package) but no installed locale. Its numbers are de_DE's;
// its other categories are POSIX's, which keeps localedef to a fraction of a second. The
// previous locales and LOCPATH come back at the end.
//
//   const DecimalCommaLocale locale;
//   if (!locale.active()) GTEST_SKIP() << locale.whyInactive();
class DecimalCommaLocale {
 public:
  DecimalCommaLocale() {
    if (const std::string problem = compile(); !problem.empty()) {
      whyInactive_ = problem;
      return;
    }
    if (const char* locpath = ::getenv("LOCPATH")) previousLocpath_ = locpath;
    previousC_ = std::setlocale(LC_ALL, nullptr);
    ::setenv("LOCPATH", folder_.path().c_str(), 1);
    try {
      previousCpp_ = std::locale::global(std::locale(kName));
    } catch (const std::runtime_error& error) {
      restore();
      whyInactive_ = std::string("the C++ library cannot open the locale: ") + error.what();
      return;
    }
    const std::lconv* numbers =
        std::setlocale(LC_ALL, kName) == nullptr ? nullptr : std::localeconv();
    if (numbers == nullptr || std::string(numbers->decimal_point) != ",") {
      restore();
      whyInactive_ = "the C library cannot switch to the locale";
      return;
    }
    active_ = true;
  }

  ~DecimalCommaLocale() {
    if (active_) restore();
  }

  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

  bool active() const { return active_; }
  const std::string& whyInactive() const { return whyInactive_; }

 private:
  static constexpr const char* kName = "de_DE_numbers.ISO-8859-1";
  static constexpr const char* kSource =
      "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
      "LC_COLLATE\ncopy \"POSIX\"\nEND LC_COLLATE\n"
      "LC_NUMERIC\ncopy \"de_DE\"\nEND LC_NUMERIC\n"
      "LC_MONETARY\ncopy \"POSIX\"\nEND LC_MONETARY\n"
      "LC_TIME\ncopy \"POSIX\"\nEND LC_TIME\n"
      "LC_MESSAGES\ncopy \"POSIX\"\nEND LC_MESSAGES\n";

  // What kept the locale from being made; empty when it was.
  std::string compile() const {
    const std::filesystem::path source = folder_ / "de_DE_numbers";
    std::ofstream(source) << kSource;
    const std::filesystem::path target = folder_ / kName;
    // localedef warns (exit status 1) about the categories the source leaves out, and writes
    // POSIX's for them.
    const char* const arguments[] = {"localedef",  "-i",           source.c_str(), "-f",
                                     "ISO-8859-1", target.c_str(), nullptr};
    const std::optional<int> status = run(arguments);
    if (!status) return "localedef cannot be started";
    if (!std::filesystem::exists(target / "LC_NUMERIC")) {
      return "localedef could not make the locale (exit status " + std::to_string(*status) +
             "); its sources come with Debian's \"locales\" package";
    }
    return {};
  }

  // The exit status of the program, its output discarded; nothing when it did not run.
  static std::optional<int> run(const char* const* arguments) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int failed = ::posix_spawnp(&child, arguments[0], &actions, nullptr,
                                      const_cast<char* const*>(arguments), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return std::nullopt;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
  }

  // The C++ library's global locale first: setting it also sets the C library's when it has a
  // name, and the C library's exact previous state comes back after it.
  void restore() {
    if (previousCpp_) std::locale::global(*previousCpp_);
    std::setlocale(LC_ALL, previousC_.c_str());
    if (previousLocpath_) {
      ::setenv("LOCPATH", previousLocpath_->c_str(), 1);
    } else {
      ::unsetenv("LOCPATH");
    }
  }

  TemporaryFolder folder_;
  bool active_ = false;
  std::string whyInactive_;
  std::string previousC_;
  std::optional<std::locale> previousCpp_;
  std::optional<std::string> previousLocpath_;
};

}  // namespace platform::testing
