#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/store/defaults_location.h"
#include "platform/store/write_behind.h"

namespace platform::store {

class DeferredWriter;
class UserDefaults;

// A small store of data values under string keys, shared between the user's machines through a
// folder: each key is one JSON document in the folder, and whatever keeps the folder equal on
// the machines (a file-sync service, a network share) carries the values across. Changes that
// arrive in the folder from elsewhere are announced with the keys they touched; the store's own
// writes are not.
//
// Bound to the thread that makes it, which must run a Qt event loop for the announcements; with
// a write-behind, the documents are written on a thread of its own.
class KeyValueStore {
 public:
  // The user default that points the store at another folder (an absolute path).
  static constexpr const char* folderKey = "keyValueStoreFolder";

  // Keeps its documents in `folder`, made private to the user (0700, and so is every folder
  // made above it) when missing, each written within setData unless `writeBehind` says
  // otherwise. A folder that cannot be made or watched leaves a store that logs why and holds
  // nothing.
  explicit KeyValueStore(std::filesystem::path folder,
                         std::optional<WriteBehind> writeBehind = std::nullopt);
  // Writes what is not written yet.
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  // "$XDG_DATA_HOME/sayl/sync", or the absolute path stored under folderKey.
  static std::filesystem::path folderFor(const UserDefaults& defaults,
                                         const EnvironmentLookup& environment);
  // The application's store, in the folder folderFor gives for the standard user defaults,
  // written behind its changes by standardWriteDelay, as the user defaults are.
  static KeyValueStore& standard();

  const std::filesystem::path& folder() const;
  // Keeps the documents in `folder` from now on, made and watched as the constructor does; the
  // documents already there are taken as they are, without an announcement, and the old folder
  // is left as it was, with the writes still waiting for it written first. Observations carry
  // over.
  void moveTo(std::filesystem::path folder);

  // The value under `key`: the last one set here while its document waits to be written, else
  // the folder's; none when there is no document or it is unreadable.
  std::optional<std::vector<std::uint8_t>> data(const std::string& key) const;
  // Writes the key's document atomically, or with a write-behind, leaves it to the writer's
  // thread, which logs a failure and keeps the document to try again. Throws StoreError(failed)
  // when the key is empty or too long to name a file, or when a document written within the
  // call cannot be written.
  void setData(const std::string& key, std::span<const std::uint8_t> value);
  // Removes the key's document, and a write of it still waiting; nothing happens when there is
  // none.
  void remove(const std::string& key);

  // Writes the documents still waiting, now, on this thread: before the application ends, or
  // when the user saves something explicitly. One that cannot be written waits on for a retry.
  void flush();

  // Looks at the folder now instead of waiting for the watcher. Changes found are announced
  // from the event loop, never inside this call. Always true: the folder is the store.
  bool synchronize();

  // What arrived in the folder from elsewhere.
  struct ExternalChange {
    // The keys whose documents someone other than this store wrote or removed, in order.
    std::vector<std::string> changedKeys;
    // Those of them whose write here still waited when the other one landed: that write is
    // dropped, for the folder holds what came from elsewhere now; an owner whose value is the
    // newer one sets it again.
    std::vector<std::string> replacedWrites;
  };
  // Called from the event loop with each change from elsewhere. The observation lasts as long as
  // the returned token.
  class Observation {
   public:
    virtual ~Observation() = default;
  };
  using ExternalChangeHandler = std::function<void(const ExternalChange& change)>;
  [[nodiscard]] std::unique_ptr<Observation> observeExternalChanges(ExternalChangeHandler handler);

  // Why documents set here have not reached the folder, once the write-behind's writes keep
  // failing (DeferredWriter::problem); none while they land, and without a write-behind.
  std::optional<std::string> writeProblem() const;
  // `changed` runs when writeProblem() changes, on the thread of the write that changed it; the
  // one observer, for as long as the returned token.
  [[nodiscard]] std::unique_ptr<Observation> observeWriteProblem(std::function<void()> changed);

  // The file name that holds `key`'s document. Every byte outside [A-Za-z0-9._-] and a leading
  // "." are written as %XX, so no key can leave the folder or hide as a dot file. None for an
  // empty key or one too long for a file name.
  static std::optional<std::string> fileNameForKey(const std::string& key);
  // The key a document's file name holds; none for names this store does not make.
  static std::optional<std::string> keyForFileName(const std::string& fileName);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
  std::unique_ptr<DeferredWriter> writer_;  // last: it stops before the rest goes
};

}  // namespace platform::store
