#include "platform/store/key_value_store.h"

#include <sys/stat.h>

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/files/atomic_file.h"
#include "platform/files/private_files.h"
#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/store/base64.h"
#include "platform/store/deferred_writer.h"
#include "platform/store/store_error.h"
#include "platform/store/user_defaults.h"

namespace platform::store {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDocumentSuffix = ".json";
// The longest file name the common Linux file systems take.
constexpr std::size_t kMaximumFileNameLength = 255;

const log::Logger& storeLog() {
  static const log::Logger logger(std::string(log::kAppSubsystem), "KeyValueStore");
  return logger;
}

bool isPlainByte(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '.' || byte == '_' || byte == '-';
}

int hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// The value a document holds, when it is a whole document of this key.
std::optional<std::vector<std::uint8_t>> valueOfDocument(const std::string& key,
                                                         const std::string& document) {
  try {
    const json::JsonDocument parsed = json::JsonDocument::parse(document);
    const json::JsonValue root = parsed.root();
    if (root["key"].asString() != key) return std::nullopt;
    const std::optional<std::string> encoded = root["data"].asString();
    if (!encoded) return std::nullopt;
    return base64Decode(*encoded);
  } catch (const json::JsonError&) {
    // A document a sync service is still writing reads as broken; its next write counts.
    return std::nullopt;
  }
}

std::string documentFor(const std::string& key, std::span<const std::uint8_t> value) {
  json::JsonBuilder document = json::JsonBuilder::object();
  document.set("key", json::JsonBuilder::string(key));
  document.set("data",
               json::JsonBuilder::string(base64Encode(DefaultsData(value.begin(), value.end()))));
  return document.serialize();
}

}  // namespace

struct KeyValueStore::Impl {
  explicit Impl(fs::path folderPath) : folder(std::move(folderPath)) {}

  // A document of ours that the writer's thread has yet to write.
  struct Waiting {
    fs::path file;
    std::string document;
    // What the folder held for the key when the first write of it still waiting was made: a
    // document there that is neither this nor ours came from elsewhere meanwhile.
    std::optional<std::string> replaces;
  };

  fs::path folder;
  FileWrite writeFile = files::writeFileAtomically;
  // The last document seen or written per key: what tells a foreign change from our own.
  std::map<std::string, std::string> known;
  std::map<int, ExternalChangeHandler> handlers;
  int nextHandlerId = 0;
  QObject context;
  QFileSystemWatcher watcher;
  QTimer rescanTimer;
  std::set<QString> watchedFiles;

  // Shared with the writer's thread; everything above belongs to the store's own thread.
  mutable std::mutex waitingMutex;
  std::map<std::string, Waiting> waiting;   // guarded by waitingMutex
  std::optional<std::string> beingWritten;  // guarded by waitingMutex
  // One round of writes at a time: the writer's thread's, or a flush's.
  std::mutex writing;

  // Writes every document still waiting, on the calling thread. One that cannot be written
  // waits on, as it was, for the next round: the folder still holds what it held. Answers why
  // the first of those failed, none when all were written.
  std::optional<std::string> writeWaiting() {
    std::lock_guard round(writing);
    std::optional<std::string> failure;
    std::vector<std::string> keys;
    {
      std::lock_guard lock(waitingMutex);
      for (const auto& [key, write] : waiting) keys.push_back(key);
    }
    for (const std::string& key : keys) {
      Waiting write;
      {
        std::lock_guard lock(waitingMutex);
        const auto found = waiting.find(key);
        // Dropped for a document from elsewhere, or removed, since the round began.
        if (found == waiting.end()) continue;
        write = found->second;
        beingWritten = key;
      }
      bool written = true;
      try {
        writeFile(write.file, write.document);
      } catch (const files::FileError& error) {
        written = false;
        if (!failure) failure = error.what();
        storeLog().error("Could not write the synced document of %{public}s: %{public}s", key,
                         std::string(error.what()));
      }
      std::lock_guard lock(waitingMutex);
      beingWritten.reset();
      const auto still = waiting.find(key);
      if (still == waiting.end() || !written) continue;
      if (still->second.document == write.document) {
        waiting.erase(still);
      } else {
        // A newer write of the key, made meanwhile, waits for the next round over this one.
        still->second.replaces = write.document;
      }
    }
    return failure;
  }

  // The document waiting for `key`, if any.
  std::optional<std::string> waitingDocument(const std::string& key) const {
    std::lock_guard lock(waitingMutex);
    const auto found = waiting.find(key);
    if (found == waiting.end()) return std::nullopt;
    return found->second.document;
  }

  // Every readable document of the folder, by key.
  std::map<std::string, std::string> documentsOnDisk() {
    std::map<std::string, std::string> documents;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
      storeLog().error("Could not list the synced folder %{public}s: %{public}s", folder.string(),
                       error.message());
      return documents;
    }
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
      const fs::path path = entries->path();
      const std::optional<std::string> key = keyForFileName(path.filename().string());
      if (!key) continue;
      const std::optional<std::string> contents = files::readWholeFile(path);
      if (contents && valueOfDocument(*key, *contents)) documents.emplace(*key, *contents);
    }
    if (error) {
      storeLog().error("Could not list the synced folder %{public}s: %{public}s", folder.string(),
                       error.message());
    }
    return documents;
  }

  // Sync services often replace a file in place, which a folder watch does not see.
  void watchDocuments(const std::map<std::string, std::string>& documents) {
    std::set<QString> current;
    for (const auto& [key, document] : documents) {
      current.insert(QString::fromStdString((folder / *fileNameForKey(key)).string()));
    }
    for (const QString& path : current) {
      if (!watchedFiles.contains(path) && watcher.addPath(path)) watchedFiles.insert(path);
    }
    for (auto it = watchedFiles.begin(); it != watchedFiles.end();) {
      if (current.contains(*it)) {
        ++it;
      } else {
        watcher.removePath(*it);
        it = watchedFiles.erase(it);
      }
    }
  }

  // Makes the folder when missing, watches it and takes what it holds as known: documents
  // already there are the folder's state, not changes from elsewhere.
  void open() {
    // The folder and any made above it (the application's data folder, when the store comes
    // first) are private: the history store that shares the data folder holds transcripts.
    try {
      files::createPrivateFolders(folder);
    } catch (const files::FileError& error) {
      storeLog().error("Could not make the synced folder %{public}s: %{public}s", folder.string(),
                       std::string(error.what()));
    }
    if (!watcher.addPath(QString::fromStdString(folder.string()))) {
      storeLog().error(
          "Could not watch the synced folder %{public}s; changes from other machines "
          "arrive only when the store synchronizes",
          folder.string());
    }
    known = documentsOnDisk();
    watchDocuments(known);
  }

  void close() {
    rescanTimer.stop();
    const QStringList watched = watcher.files() + watcher.directories();
    if (!watched.isEmpty()) watcher.removePaths(watched);
    watchedFiles.clear();
    known.clear();
  }

  // Whether the folder's document for a key with a write of ours still waiting (none: there is
  // none, or it is unreadable) came from elsewhere meanwhile; if so, our write is dropped. One
  // that the writer is writing right now lands over it, as the later of two writers would.
  bool replacesWaitingWrite(const std::string& key, const std::optional<std::string>& onDisk,
                            bool removed) {
    std::lock_guard lock(waitingMutex);
    const auto found = waiting.find(key);
    if (found == waiting.end() || beingWritten == key) return false;
    const bool arrived =
        onDisk ? onDisk != found->second.replaces : removed && found->second.replaces.has_value();
    if (arrived) waiting.erase(found);
    return arrived;
  }

  bool isWaiting(const std::string& key) const {
    std::lock_guard lock(waitingMutex);
    return waiting.contains(key);
  }

  void rescan() {
    const std::map<std::string, std::string> documents = documentsOnDisk();
    ExternalChange change;
    const auto removedFromDisk = [&](const std::string& key) {
      // A document that is there but unreadable is being rewritten, not removed.
      std::error_code error;
      return !documents.contains(key) && !fs::exists(folder / *fileNameForKey(key), error);
    };
    std::set<std::string> keys;
    for (const auto& [key, document] : documents) keys.insert(key);
    for (const auto& [key, document] : known) keys.insert(key);
    for (const std::string& key : keys) {
      const auto onDisk = documents.find(key);
      const std::optional<std::string> document =
          onDisk == documents.end() ? std::nullopt : std::optional(onDisk->second);
      const bool removed = removedFromDisk(key);
      if (replacesWaitingWrite(key, document, removed)) {
        change.replacedWrites.push_back(key);
      } else if (isWaiting(key)) {
        // Our own write is on its way and will replace what the folder holds.
        continue;
      } else {
        const auto previous = known.find(key);
        const bool differs = document ? previous == known.end() || previous->second != *document
                                      : removed && previous != known.end();
        if (!differs) continue;
      }
      change.changedKeys.push_back(key);
      if (document) {
        known[key] = *document;
      } else {
        known.erase(key);
      }
    }
    watchDocuments(documents);
    if (change.changedKeys.empty()) return;
    // A handler may end its own observation: call the ones registered now, from a copy.
    const std::map<int, ExternalChangeHandler> current = handlers;
    for (const auto& [id, handler] : current) {
      if (handlers.contains(id)) handler(change);
    }
  }
};

namespace {

// Ends an observation when it goes.
class EndingObservation final : public KeyValueStore::Observation {
 public:
  explicit EndingObservation(std::function<void()> end) : end_(std::move(end)) {}
  ~EndingObservation() override { end_(); }

 private:
  std::function<void()> end_;
};

}  // namespace

KeyValueStore::KeyValueStore(fs::path folder, std::optional<WriteBehind> writeBehind)
    : impl_(std::make_shared<Impl>(std::move(folder))) {
  if (writeBehind) {
    impl_->writeFile = writeBehind->writeFile;
    writer_ =
        std::make_unique<DeferredWriter>(writeBehind->clock, writeBehind->delay,
                                         [impl = impl_.get()] { return impl->writeWaiting(); });
  }
  impl_->rescanTimer.setSingleShot(true);
  impl_->rescanTimer.setInterval(0);
  Impl* impl = impl_.get();
  QObject::connect(&impl_->rescanTimer, &QTimer::timeout, &impl_->context,
                   [impl] { impl->rescan(); });
  const auto scheduleRescan = [impl] { impl->rescanTimer.start(); };
  QObject::connect(&impl_->watcher, &QFileSystemWatcher::directoryChanged, &impl_->context,
                   scheduleRescan);
  QObject::connect(&impl_->watcher, &QFileSystemWatcher::fileChanged, &impl_->context,
                   scheduleRescan);
  impl_->open();
}

KeyValueStore::~KeyValueStore() {
  writer_.reset();
  impl_->writeWaiting();
}

fs::path KeyValueStore::folderFor(const UserDefaults& defaults,
                                  const EnvironmentLookup& environment) {
  const std::optional<std::string> chosen = defaults.stringForKey(folderKey);
  if (chosen && fs::path(*chosen).is_absolute()) return fs::path(*chosen);
  return applicationSupportFolder(environment) / "sync";
}

KeyValueStore& KeyValueStore::standard() {
  static KeyValueStore store(folderFor(UserDefaults::standard(), processEnvironment),
                             standardWriteBehind());
  return store;
}

const fs::path& KeyValueStore::folder() const { return impl_->folder; }

void KeyValueStore::moveTo(fs::path folder) {
  if (folder == impl_->folder) return;
  // What was set before goes to the folder it was set for.
  flush();
  {
    // What the old folder would not take stays with its owner, who shares it through the new
    // folder from now on; waiting on, it would be taken for the new folder's.
    std::lock_guard round(impl_->writing);
    std::lock_guard lock(impl_->waitingMutex);
    for (const auto& [key, write] : impl_->waiting) {
      storeLog().error("The synced document of %{public}s was never written to %{public}s", key,
                       impl_->folder.string());
    }
    impl_->waiting.clear();
  }
  impl_->close();
  impl_->folder = std::move(folder);
  impl_->open();
}

std::optional<std::vector<std::uint8_t>> KeyValueStore::data(const std::string& key) const {
  const std::optional<std::string> fileName = fileNameForKey(key);
  if (!fileName) return std::nullopt;
  if (const std::optional<std::string> waiting = impl_->waitingDocument(key)) {
    return valueOfDocument(key, *waiting);
  }
  const std::optional<std::string> contents = files::readWholeFile(impl_->folder / *fileName);
  if (!contents) return std::nullopt;
  return valueOfDocument(key, *contents);
}

void KeyValueStore::setData(const std::string& key, std::span<const std::uint8_t> value) {
  const std::optional<std::string> fileName = fileNameForKey(key);
  if (!fileName) {
    throw StoreError(StoreErrorKind::failed,
                     "The key \"" + key + "\" cannot name a document: it is empty or too long.");
  }
  std::string document = documentFor(key, value);
  if (writer_) {
    {
      std::lock_guard lock(impl_->waitingMutex);
      const auto [waiting, first] = impl_->waiting.try_emplace(key);
      if (first) {
        const auto known = impl_->known.find(key);
        if (known != impl_->known.end()) waiting->second.replaces = known->second;
      }
      waiting->second.file = impl_->folder / *fileName;
      waiting->second.document = document;
    }
    impl_->known[key] = std::move(document);
    writer_->changed();
    return;
  }
  try {
    files::writeFileAtomically(impl_->folder / *fileName, document);
  } catch (const files::FileError& error) {
    throw StoreError(StoreErrorKind::failed, error.what());
  }
  impl_->known[key] = std::move(document);
}

void KeyValueStore::remove(const std::string& key) {
  const std::optional<std::string> fileName = fileNameForKey(key);
  if (!fileName) return;
  {
    // A round already writing it finishes first, so the removal is the last word.
    std::lock_guard round(impl_->writing);
    std::lock_guard lock(impl_->waitingMutex);
    impl_->waiting.erase(key);
  }
  std::error_code error;
  fs::remove(impl_->folder / *fileName, error);
  if (error) {
    throw StoreError(StoreErrorKind::failed,
                     "Could not remove the document of \"" + key + "\": " + error.message());
  }
  impl_->known.erase(key);
}

void KeyValueStore::flush() {
  if (writer_) {
    writer_->flush();
  } else {
    impl_->writeWaiting();
  }
}

std::optional<std::string> KeyValueStore::writeProblem() const {
  return writer_ ? writer_->problem() : std::nullopt;
}

std::unique_ptr<KeyValueStore::Observation> KeyValueStore::observeWriteProblem(
    std::function<void()> changed) {
  if (!writer_) return std::make_unique<EndingObservation>([] {});
  auto token = writer_->observeProblem(std::move(changed));
  return std::make_unique<EndingObservation>(
      [token = std::shared_ptr<DeferredWriter::ProblemObservation>(std::move(token))]() mutable {
        token.reset();
      });
}

bool KeyValueStore::synchronize() {
  impl_->rescanTimer.start();
  return true;
}

std::unique_ptr<KeyValueStore::Observation> KeyValueStore::observeExternalChanges(
    ExternalChangeHandler handler) {
  const int id = impl_->nextHandlerId++;
  impl_->handlers.emplace(id, std::move(handler));
  return std::make_unique<EndingObservation>([weakImpl = std::weak_ptr<Impl>(impl_), id] {
    if (const auto impl = weakImpl.lock()) impl->handlers.erase(id);
  });
}

std::optional<std::string> KeyValueStore::fileNameForKey(const std::string& key) {
  if (key.empty()) return std::nullopt;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (std::size_t index = 0; index < key.size(); ++index) {
    const char byte = key[index];
    if (isPlainByte(byte) && !(index == 0 && byte == '.')) {
      name.push_back(byte);
    } else {
      const auto value = static_cast<unsigned char>(byte);
      name.push_back('%');
      name.push_back(kHex[value >> 4]);
      name.push_back(kHex[value & 0xF]);
    }
  }
  name += kDocumentSuffix;
  if (name.size() > kMaximumFileNameLength) return std::nullopt;
  return name;
}

std::optional<std::string> KeyValueStore::keyForFileName(const std::string& fileName) {
  if (fileName.size() <= kDocumentSuffix.size() || !fileName.ends_with(kDocumentSuffix) ||
      fileName.front() == '.') {
    return std::nullopt;
  }
  const std::string_view encoded(fileName.data(), fileName.size() - kDocumentSuffix.size());
  std::string key;
  for (std::size_t index = 0; index < encoded.size(); ++index) {
    const char byte = encoded[index];
    if (byte == '%') {
      if (index + 2 >= encoded.size()) return std::nullopt;
      const int high = hexValue(encoded[index + 1]);
      const int low = hexValue(encoded[index + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      key.push_back(static_cast<char>(high * 16 + low));
      index += 2;
    } else if (isPlainByte(byte)) {
      key.push_back(byte);
    } else {
      return std::nullopt;
    }
  }
  // Only the one spelling this store writes counts, so two files never hold the same key.
  if (fileNameForKey(key) != fileName) return std::nullopt;
  return key;
}

}  // namespace platform::store
