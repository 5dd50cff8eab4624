#include "platform/store/user_defaults.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>

#include "platform/files/atomic_file.h"
#include "platform/json/json.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/store/defaults_codec.h"
#include "platform/store/defaults_location.h"
#include "platform/store/deferred_writer.h"
#include "platform/store/key_observers.h"
#include "platform/store/lenient_reads.h"

namespace platform::store {
namespace {

// The store's problems (a file it cannot read or write) go to the log; they never reach the
// caller, whose values stay in memory.
void report(const std::string& problem) {
  static const log::Logger logger(std::string(log::kAppSubsystem), "UserDefaults");
  logger.error("%{public}s", problem);
}

bool occupied(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  return !error && status.type() != std::filesystem::file_type::not_found;
}

// Keeps an unreadable file for the user to recover instead of overwriting it with the next
// write: "<file>.unreadable", or "<file>.unreadable.N" when earlier ones are still there.
void setAside(const std::filesystem::path& file, const std::string& reason) {
  std::filesystem::path aside = file;
  aside += ".unreadable";
  for (int number = 1; occupied(aside); ++number) {
    aside = file;
    aside += ".unreadable." + std::to_string(number);
  }
  std::error_code error;
  std::filesystem::rename(file, aside, error);
  if (error) {
    report("could not read the settings (" + reason + ") nor move \"" + file.string() +
           "\" aside (" + error.message() + "); starting with empty settings");
  } else {
    report("could not read the settings (" + reason + "); moved \"" + file.string() + "\" to \"" +
           aside.string() + "\" and started with empty settings");
  }
}

// The application's settings folder is private to the user.
void createPrivateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder.parent_path(), error);
  if (::mkdir(folder.c_str(), 0700) != 0) {
    const int reason = errno;
    if (reason != EEXIST) {
      report("could not create \"" + folder.string() + "\": " + std::strerror(reason));
    }
  }
}

// A write killed between writing and renaming leaves its temporary file, as large as the
// settings, which nothing else would ever remove. An hour spares a write still under way even on
// a file system that cannot lock it.
constexpr std::chrono::hours kAbandonedWriteAge{1};

void removeAbandonedWrites(const std::filesystem::path& file) {
  static const log::Logger logger(std::string(log::kAppSubsystem), "UserDefaults");
  for (const auto& left : files::removeAbandonedTemporaryFiles(file, kAbandonedWriteAge)) {
    logger.notice("Removed \"%{public}s\", left by a save of the settings that did not finish",
                  left.string());
  }
}

// Unregisters its callback when destroyed, whether or not the store still exists.
class KeyObservation final : public UserDefaults::Observation {
 public:
  KeyObservation(std::weak_ptr<KeyObservers> observers, std::string key,
                 std::shared_ptr<KeyObserver> observer)
      : observers_(std::move(observers)), key_(std::move(key)), observer_(std::move(observer)) {}

  ~KeyObservation() override {
    if (const std::shared_ptr<KeyObservers> observers = observers_.lock()) {
      observers->remove(key_, observer_);
    }
    observer_->cancel();
  }

 private:
  std::weak_ptr<KeyObservers> observers_;
  std::string key_;
  std::shared_ptr<KeyObserver> observer_;
};

}  // namespace

struct UserDefaults::Impl {
  explicit Impl(std::filesystem::path path) : file(std::move(path)) {}

  void load();
  // Writes the values when they changed since the last write; none when they are on disk, else
  // why not (they are then written with the next try).
  std::optional<std::string> persist();
  template <typename Read>
  auto read(const std::string& key, Read readValue) const {
    std::lock_guard lock(mutex);
    const auto found = values.find(key);
    return readValue(found == values.end() ? nullptr : &found->second);
  }

  const std::filesystem::path file;
  FileWrite writeFile = files::writeFileAtomically;

  mutable std::mutex mutex;
  DefaultsDictionary values;     // guarded by mutex
  std::uint64_t generation = 0;  // guarded by mutex; counts the changes of `values`

  // Writes take their snapshot under `mutex` and write it outside, so reads do not wait for
  // the disk. The generation keeps an older snapshot from replacing a newer one on disk.
  std::mutex writeMutex;
  std::uint64_t writtenGeneration = 0;  // guarded by writeMutex

  KeyObservers observers;
};

void UserDefaults::Impl::load() {
  std::error_code error;
  if (std::filesystem::status(file, error).type() == std::filesystem::file_type::not_found) {
    return;
  }
  try {
    values = decodeDefaults(json::JsonDocument::parseFile(file.string()).root());
  } catch (const json::JsonError& unreadable) {
    values.clear();
    setAside(file, unreadable.what());
  }
}

std::optional<std::string> UserDefaults::Impl::persist() {
  std::lock_guard writing(writeMutex);
  std::string text;
  std::uint64_t snapshot = 0;
  {
    std::lock_guard lock(mutex);
    if (generation == writtenGeneration) return std::nullopt;
    snapshot = generation;
    text = encodeDefaults(values).serialize(true) + "\n";
  }
  try {
    writeFile(file, text);
  } catch (const files::FileError& failure) {
    report(std::string("could not save the settings: ") + failure.what());
    return failure.what();
  }
  writtenGeneration = snapshot;
  return std::nullopt;
}

UserDefaults::UserDefaults(std::filesystem::path file, std::optional<WriteBehind> writeBehind)
    : impl_(std::make_shared<Impl>(std::move(file))) {
  impl_->load();
  removeAbandonedWrites(impl_->file);
  if (writeBehind) {
    impl_->writeFile = writeBehind->writeFile;
    writer_ = std::make_unique<DeferredWriter>(writeBehind->clock, writeBehind->delay,
                                               [impl = impl_.get()] { return impl->persist(); });
  }
}

UserDefaults::~UserDefaults() {
  writer_.reset();
  impl_->persist();
}

UserDefaults& UserDefaults::standard() {
  static UserDefaults store(
      [] {
        std::filesystem::path file = standardDefaultsFile(processEnvironment);
        createPrivateFolder(file.parent_path());
        return file;
      }(),
      standardWriteBehind());
  return store;
}

void UserDefaults::flush() {
  if (writer_) {
    writer_->flush();
  } else {
    impl_->persist();
  }
}

std::optional<std::string> UserDefaults::writeProblem() const {
  return writer_ ? writer_->problem() : std::nullopt;
}

namespace {

// Ends the observation of the write-behind's problem when it goes.
class WriteProblemObservation final : public UserDefaults::Observation {
 public:
  explicit WriteProblemObservation(std::unique_ptr<DeferredWriter::ProblemObservation> token)
      : token_(std::move(token)) {}

 private:
  std::unique_ptr<DeferredWriter::ProblemObservation> token_;
};

}  // namespace

std::unique_ptr<UserDefaults::Observation> UserDefaults::observeWriteProblem(
    std::function<void()> changed) {
  return std::make_unique<WriteProblemObservation>(
      writer_ ? writer_->observeProblem(std::move(changed)) : nullptr);
}

void UserDefaults::changed(const std::string& key) {
  if (writer_) {
    writer_->changed();
  } else {
    impl_->persist();
  }
  impl_->observers.notify(key);
}

std::optional<DefaultsValue> UserDefaults::object(const std::string& key) const {
  return impl_->read(key, [](const DefaultsValue* value) -> std::optional<DefaultsValue> {
    if (value == nullptr) return std::nullopt;
    return *value;
  });
}

bool UserDefaults::contains(const std::string& key) const {
  return impl_->read(key, [](const DefaultsValue* value) { return value != nullptr; });
}

bool UserDefaults::boolForKey(const std::string& key) const {
  return impl_->read(key, lenientBool);
}

double UserDefaults::doubleForKey(const std::string& key) const {
  return impl_->read(key, lenientDouble);
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
  return impl_->read(key, lenientInteger);
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  return impl_->read(key, lenientString);
}

std::optional<DefaultsData> UserDefaults::dataForKey(const std::string& key) const {
  return impl_->read(key, lenientData);
}

void UserDefaults::set(const std::string& key, DefaultsValue value) {
  // A text that is not UTF-8 could never be saved, and would stop every later save: refuse it
  // before it is stored.
  json::JsonBuilder::object().set(key, encodeDefaultsValue(value)).serialize();
  {
    std::lock_guard lock(impl_->mutex);
    const auto existing = impl_->values.find(key);
    if (existing != impl_->values.end()) {
      if (existing->second == value) return;
      existing->second = std::move(value);
    } else {
      impl_->values.emplace(key, std::move(value));
    }
    ++impl_->generation;
  }
  changed(key);
}

void UserDefaults::remove(const std::string& key) {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->values.erase(key) == 0) return;
    ++impl_->generation;
  }
  changed(key);
}

std::unique_ptr<UserDefaults::Observation> UserDefaults::observe(
    const std::string& key, std::function<void(const std::string&)> onChange) {
  std::shared_ptr<KeyObserver> observer = impl_->observers.add(key, std::move(onChange));
  // Shares the store's lifetime, so an observation that outlives the store knows it is gone.
  std::weak_ptr<KeyObservers> observers(std::shared_ptr<KeyObservers>(impl_, &impl_->observers));
  return std::make_unique<KeyObservation>(std::move(observers), key, std::move(observer));
}

}  // namespace platform::store
