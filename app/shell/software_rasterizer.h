#pragma once

namespace sayl {

// Keeps Mesa's software rasterizer from splitting each frame over a pool of threads: frames are
// drawn on the render thread alone. Before the first window; a choice the user made stands.
void drawSoftwareFramesOnTheRenderThread();

}  // namespace sayl
