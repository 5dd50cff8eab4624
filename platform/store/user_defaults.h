#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/defaults_value.h"
#include "platform/store/write_behind.h"

namespace platform::store {

class DeferredWriter;

// The user-defaults store: typed values under string keys, persisted atomically to one file
// and observable in-process. Thread-safe; observers run on the thread that made the change,
// after the change is stored and outside the store's lock.
class UserDefaults {
 public:
  // Keeps its values in `file` (created on the first write), written within every change unless
  // `writeBehind` says otherwise. A missing file is an empty store; an unreadable one is moved
  // aside as "<file>.unreadable" and the store starts empty.
  explicit UserDefaults(std::filesystem::path file,
                        std::optional<WriteBehind> writeBehind = std::nullopt);
  // Writes what is not written yet.
  ~UserDefaults();

  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // The application's store: "$XDG_CONFIG_HOME/sayl/defaults.json" (~/.config when unset),
  // written behind its changes by standardWriteDelay.
  static UserDefaults& standard();

  // Writes the changes not written yet, now, on this thread: before the application ends, when a
  // window whose settings the user changed closes, or when the user saves something explicitly.
  // Changes a write could not save stay in the store and are written by the next try.
  void flush();

  std::optional<DefaultsValue> object(const std::string& key) const;
  bool contains(const std::string& key) const;

  // Lenient reads, which take a stored value of a neighbouring kind:
  // - boolForKey: a Boolean as it is; a number is true when non-zero; a string is true when it
  //   is "yes" or "true" (any case) or an integer other than 0; anything else, absence
  //   included, is false.
  // - doubleForKey / integerForKey: numbers converted, a Boolean as 0 or 1, a string parsed as a
  //   number; anything else 0.
  // - stringForKey: a string as it is, a number written in decimal; anything else none.
  // - dataForKey: raw data as it is, a string as its UTF-8 bytes; anything else none.
  bool boolForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;
  std::int64_t integerForKey(const std::string& key) const;
  std::optional<std::string> stringForKey(const std::string& key) const;
  std::optional<DefaultsData> dataForKey(const std::string& key) const;

  // Throws json::JsonError, storing nothing, when the key or a text in the value is not UTF-8.
  void set(const std::string& key, DefaultsValue value);
  void remove(const std::string& key);

  // Called with the key after every write that changes what is stored under it (a set of an
  // equal value, or a removal of an absent key, notifies nobody). The observation lasts as
  // long as the returned token.
  class Observation {
   public:
    virtual ~Observation() = default;
  };
  [[nodiscard]] std::unique_ptr<Observation> observe(
      const std::string& key, std::function<void(const std::string&)> onChange);

  // Why the settings have not reached the file, once the write-behind's writes keep failing
  // (DeferredWriter::problem); none while they land, and without a write-behind.
  std::optional<std::string> writeProblem() const;
  // `changed` runs when writeProblem() changes, on the thread of the write that changed it; the
  // one observer, for as long as the returned token.
  [[nodiscard]] std::unique_ptr<Observation> observeWriteProblem(std::function<void()> changed);

 private:
  struct Impl;
  void changed(const std::string& key);

  std::shared_ptr<Impl> impl_;
  std::unique_ptr<DeferredWriter> writer_;
};

}  // namespace platform::store
