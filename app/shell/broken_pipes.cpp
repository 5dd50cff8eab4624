#include "app/shell/broken_pipes.h"

#include <csignal>

namespace sayl {
namespace {

void onBrokenPipe(int) {}

}  // namespace

void takeBrokenPipesAsErrors() {
  struct sigaction action {};
  action.sa_handler = onBrokenPipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace sayl
