#pragma once

#include <unistd.h>

#include <QProcess>

#include "platform/testing/helper_process.h"

namespace platform::testing {

// Ties a program the test starts through `process` to the test (see helper_process.h): it ends
// with the test program. Its standard streams are the QProcess's own pipes.
inline void tieToTest(QProcess& process) {
  process.setChildProcessModifier([test = ::getpid()] { tieToTest(test); });
}

}  // namespace platform::testing
