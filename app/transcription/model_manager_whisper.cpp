#include <QStandardPaths>

#include <exception>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "app/transcription/download_failure_message.h"
#include "app/transcription/model_manager.h"
#include "app/transcription/model_manager_error.h"
#include "app/transcription/model_manager_log.h"
#include "app/transcription/whisper_model_files.h"
#include "platform/async/serial_executor.h"
#include "platform/async/sleep.h"
#include "platform/error/error.h"
#include "platform/log/logger.h"
#include "platform/store/user_defaults.h"
#include "whisper/shell/tokenizer_loading.h"

namespace sayl {

namespace fs = std::filesystem;
using platform::async::DetachedTask;
using platform::async::SerialExecutor;
using platform::store::DefaultsDictionary;

namespace {

constexpr int tokenizerAttempts = 3;

// The path table; a missing table, or one holding anything but strings, reads as empty.
DefaultsDictionary readPathTable(const platform::store::UserDefaults& defaults) {
  const auto stored = defaults.object(ModelManager::larkspurPathsKey);
  if (!stored) return {};
  const auto* table = std::get_if<DefaultsDictionary>(&stored->storage);
  if (!table) return {};
  for (const auto& [name, value] : *table) {
    if (!std::holds_alternative<std::string>(value.storage)) return {};
  }
  return *table;
}

// Downloads the tokenizers side by side.
QCoro::Task<void> downloadTokenizers(ModelManager* manager,
                                     std::vector<std::pair<ModelVariant, fs::path>> missing) {
  std::vector<DetachedTask<void>> downloads;
  for (const auto& [variant, folder] : missing) {
    downloads.push_back(DetachedTask<void>::start(
        [manager, variant, folder] { return manager->downloadTokenizer(variant, folder); }));
  }
  for (const auto& download : downloads) {
    try {
      auto finished = download.value();
      co_await std::move(finished);
    } catch (const std::exception& error) {
      modelManagerLog().debug("Whisper tokenizer repair failed: %{public}s", error.what());
    }
  }
}

}  // namespace

QCoro::Task<void> ModelManager::downloadTokenizer(ModelVariant variant, fs::path folder) {
  auto load = environment_.loadTokenizer;
  if (!load) {
    // The engine's tokenizer load leaves the files in the model folder's hub layout, where the
    // engine looks for them at load.
    load = [](ModelVariant size, const fs::path& modelFolder, std::stop_token stop) {
      larkspur::loadTokenizer(size, modelFolder, {}, false, std::move(stop));
    };
  }
  platform::clock::Clock& clock = clock_;
  // Nothing of the manager is touched once the download's thread answers, and the pauses between
  // attempts end with the manager's lifetime.
  const std::stop_token ending = lifetime_.token();
  for (int attempt = 1;; ++attempt) {
    std::exception_ptr failure;
    try {
      // A thread per download: the start-up repair fetches several tokenizers at once.
      SerialExecutor worker("TokenizerDownload");
      auto job = [load, variant, folder] { load(variant, folder, {}); };
      QCoro::Task<void> loading = worker.run(std::move(job));
      co_await std::move(loading);
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }
    if (attempt == tokenizerAttempts) {
      throw ModelManagerError::downloadFailed("The tokenizer could not be downloaded (" +
                                              downloadFailureDescription(failure) +
                                              "). Check your connection and try again.");
    }
    const bool waited = co_await platform::async::sleepUnlessStopped(
        clock, platform::clock::seconds(attempt), ending);
    if (!waited) throw platform::CancellationError();
  }
}

QCoro::Task<void> ModelManager::ensureWhisperTokenizers() {
  std::vector<std::pair<CatalogueModel, fs::path>> recorded;
  for (const CatalogueModel& model : models_) {
    if (model.provider != TranscriptionProvider::larkspur) continue;
    if (auto folder = whisperModelFolder(model.internalName)) recorded.emplace_back(model, *folder);
  }
  const fs::path documents =
      environment_.documentsFolder
          ? *environment_.documentsFolder
          : fs::path(
                QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
  std::vector<std::pair<ModelVariant, fs::path>> missing;
  try {
    auto scanner = std::make_unique<SerialExecutor>("TokenizerScan");
    auto scan = [recorded, documents] { return tokenizersToDownload(recorded, documents); };
    auto scanning = scanner->run(std::move(scan));
    missing = co_await lifetime_.await(std::move(scanning));
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::exception& error) {
    modelManagerLog().debug("Whisper tokenizer check failed: %{public}s", error.what());
    co_return;
  }
  if (missing.empty()) co_return;
  tokenizerRepair_ = DetachedTask<void>::start(
      [this, missing = std::move(missing)] { return downloadTokenizers(this, missing); });
}

void ModelManager::recordWhisperModelPath(const fs::path& folder, const std::string& name) {
  const fs::path normal = folder.lexically_normal();
  const fs::path relative = normal.lexically_relative(larkspurModelsDirectory_.lexically_normal());
  std::string text;
  // Judged by whole path components: "Models-old/x" is not inside "Models".
  if (!relative.empty() && relative != "." && *relative.begin() != "..") {
    text = relative.generic_string();
    while (!text.empty() && text.back() == '/') text.pop_back();
  } else {
    text = (normal.has_filename() ? normal : normal.parent_path()).filename().string();
  }
  if (text.empty() || text == "." || text == "..") {
    modelManagerLog().error("Not recording the Whisper model folder of %{public}s", name);
    return;
  }
  DefaultsDictionary table = readPathTable(defaults_);
  table[name] = text;
  defaults_.set(larkspurPathsKey, std::move(table));
}

void ModelManager::forgetWhisperModelPath(const std::string& name) {
  DefaultsDictionary table = readPathTable(defaults_);
  table.erase(name);
  defaults_.set(larkspurPathsKey, std::move(table));
}

std::string ModelManager::displayName(const std::string& storedName) const {
  const CatalogueModel* found = findModel(storedName);
  if (!found) {
    for (const CatalogueModel& model : models_) {
      if (model.displayName == storedName) {
        found = &model;
        break;
      }
    }
  }
  return found ? displayName(*found) : storedName;
}

}  // namespace sayl
