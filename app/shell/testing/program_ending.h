#pragma once

#include <functional>
#include <ostream>

namespace sayl::testing {

// How a test program ends without a word: by a crash's abort, or by ctest's kill at the test's
// time limit. No destructor runs, nor anything that would stop what the program started.
struct ProgramEnding {
  const char* name;
  int signal;
};

inline void PrintTo(const ProgramEnding& ending, std::ostream* out) { *out << ending.name; }

extern const ProgramEnding kProgramEndings[2];

// The body of a row (a TEST_P over kProgramEndings) that shows nothing a test program started
// outlives it or holds its output open, which ctest reads to the end. The row runs itself again
// in a copy of the program, where `bringUp` brings up what the program's tests stand on and then
// calls the function it is handed, which waits while the copy is ended as `ending` says; then it
// checks that the copy's output closed and that nothing it started still runs.
void expectNothingOutlivesTheProgram(
    const ProgramEnding& ending, const std::function<void(const std::function<void()>&)>& bringUp);

}  // namespace sayl::testing
