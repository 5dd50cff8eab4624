#pragma once

namespace sayl {

struct AppPlatform;

// The running application's recording indicator: the overlay window, with its level display
// writing the visualizer level log into the application's data folder (not under tests). Reads
// the platform's audio system and defaults, which must outlive the platform's use.
void useStandardIndicator(AppPlatform& platform);

}  // namespace sayl
