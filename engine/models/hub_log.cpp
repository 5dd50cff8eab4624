#include "engine/models/hub_log.h"

namespace corvane {

const AppLogger& DownloadUtils::logger() {
  static const AppLogger instance("DownloadUtils");
  return instance;
}

const AppLogger& HFTreeLister::logger() {
  static const AppLogger instance("HFTreeLister");
  return instance;
}

}  // namespace corvane
