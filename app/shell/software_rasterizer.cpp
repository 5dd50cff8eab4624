#include "app/shell/software_rasterizer.h"

#include <cstdlib>

namespace sayl {

// Without a graphics driver (a virtual machine, a remote or nested X server) Mesa draws in
// software, and by default splits every frame over one thread per core and waits for the last of
// them. On a machine busy with other work one of those threads is always waiting for a core, so
// each frame takes as long as the most starved of them, and the main thread, which hands every
// frame to the render thread, waits with it: keystrokes in the settings and the steps of a
// dictation stalled behind single frames for up to seconds. Drawn on the render thread alone, a
// frame costs its own work and nothing more. Graphics drivers ignore the variable.
void drawSoftwareFramesOnTheRenderThread() { ::setenv("LP_NUM_THREADS", "0", 0); }

}  // namespace sayl
