#pragma once

namespace sayl {

// How the history store opened at start-up.
enum class HistoryStorageState {
  healthy,                   // the store opened normally
  resetFromUnreadableStore,  // the old files were set aside and a fresh store is in use
  inMemoryOnly,              // no store on disk: entries are lost when the process ends
};

}  // namespace sayl
