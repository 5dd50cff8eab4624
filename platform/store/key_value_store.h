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

namespace platform::store {

class UserDefaults;

// A small store of data values under string keys, shared between the user's machines through a
// folder: each key is one JSON document in the folder, and whatever keeps the folder equal on
// the machines (a file-sync service, a network share) carries the values across. Changes that
// arrive in the folder from elsewhere are announced with the keys they touched; the store's own
// writes are not.
//
// Bound to the thread that makes it, which must run a Qt event loop for the announcements.
class KeyValueStore {
 public:
  // The user default that points the store at another folder (an absolute path).
  static constexpr const char* folderKey = "keyValueStoreFolder";

  // Keeps its documents in `folder`, made private to the user (0700, and so is every folder
  // made above it) when missing. A folder that cannot be made or watched leaves a store that
  // logs why and holds nothing.
  explicit KeyValueStore(std::filesystem::path folder);
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  // "$XDG_DATA_HOME/sayl/sync", or the absolute path stored under folderKey.
  static std::filesystem::path folderFor(const UserDefaults& defaults,
                                         const EnvironmentLookup& environment);
  // The application's store, in the folder folderFor gives for the standard user defaults.
  static KeyValueStore& standard();

  const std::filesystem::path& folder() const;
  // Keeps the documents in `folder` from now on, made and watched as the constructor does; the
  // documents already there are taken as they are, without an announcement, and the old folder
  // is left as it was. Observations carry over.
  void moveTo(std::filesystem::path folder);

  // The value under `key`; none when there is no document or it is unreadable.
  std::optional<std::vector<std::uint8_t>> data(const std::string& key) const;
  // Writes the key's document atomically. Throws StoreError(failed) when the key is empty or
  // too long to name a file, or when the document cannot be written.
  void setData(const std::string& key, std::span<const std::uint8_t> value);
  // Removes the key's document; nothing happens when there is none.
  void remove(const std::string& key);

  // Looks at the folder now instead of waiting for the watcher. Changes found are announced
  // from the event loop, never inside this call. Always true: the folder is the store.
  bool synchronize();

  // Called from the event loop with the keys whose documents were written or removed by
  // someone other than this store. The observation lasts as long as the returned token.
  class Observation {
   public:
    virtual ~Observation() = default;
  };
  using ExternalChangeHandler = std::function<void(const std::vector<std::string>& changedKeys)>;
  [[nodiscard]] std::unique_ptr<Observation> observeExternalChanges(ExternalChangeHandler handler);

  // The file name that holds `key`'s document. Every byte outside [A-Za-z0-9._-] and a leading
  // "." are written as %XX, so no key can leave the folder or hide as a dot file. None for an
  // empty key or one too long for a file name.
  static std::optional<std::string> fileNameForKey(const std::string& key);
  // The key a document's file name holds; none for names this store does not make.
  static std::optional<std::string> keyForFileName(const std::string& fileName);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform::store
