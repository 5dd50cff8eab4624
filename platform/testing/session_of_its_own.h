#pragma once

namespace platform::testing {

// Puts the test program in a session of its own, tied to the program that started it (ctest):
// it ends with SIGTERM when that program goes. Where the kernel shares the processors between
// sessions first (autogroup scheduling, on by default in desktop kernels), every test of a
// parallel run would otherwise share the one share of ctest's session: beside a few busy
// programs of other sessions, all of them together got about one processor, and the application
// under test missed time limits that it keeps, with its own session, on the same machine. Call
// it first in main.
void takeASessionOfItsOwn();

}  // namespace platform::testing
