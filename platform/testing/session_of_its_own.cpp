#include "platform/testing/session_of_its_own.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace platform::testing {

void takeASessionOfItsOwn() {
  const pid_t parent = ::getppid();
  // A process group's leader (a program started from an interactive shell) cannot make a
  // session; it keeps the one it has, and the shell's group is its own already.
  if (::getsid(0) != ::getpid()) ::setsid();
  // Out of the starter's session, the program no longer goes with its process group: it goes
  // with the starter itself, also when the starter ended before this line.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::raise(SIGTERM);
}

}  // namespace platform::testing
