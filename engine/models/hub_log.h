#pragma once

#include "engine/foundation/app_logger.h"

namespace corvane {

namespace DownloadUtils {
// Category "DownloadUtils", made on first use.
const AppLogger& logger();
}  // namespace DownloadUtils

namespace HFTreeLister {
// Category "HFTreeLister", made on first use.
const AppLogger& logger();
}  // namespace HFTreeLister

}  // namespace corvane
