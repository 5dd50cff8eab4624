#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/common/hardware_model.h"
#include "app/transcription/download_failure_message.h"
#include "app/transcription/model_manager.h"
#include "app/transcription/model_manager_error.h"
#include "engine/models/model_registry.h"
#include "platform/async/sleep.h"
#include "platform/error/error.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/text/number_text.h"

namespace sayl {

namespace {

using platform::async::DetachedTask;
using platform::clock::seconds;

constexpr std::uint64_t cohereMinimumMemory = 5'500'000'000;
constexpr double stallFlagAfterSeconds = 12;
constexpr double stallTickSeconds = 2;
constexpr double attemptCancelAfterSeconds = 45;
constexpr double attemptTickSeconds = 5;

const platform::log::Logger& managerLog() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem),
                                            "ModelManager");
  return logger;
}

// Decimal units as the desktop shows file sizes: "950 KB", "1.2 MB", "1.23 GB". The point stays
// a point in every locale, as in the catalogue's size that the same message quotes.
std::string byteCountText(std::uint64_t bytes) {
  struct Unit {
    double factor;
    const char* name;
    int decimals;
  };
  static constexpr Unit units[] = {{1e9, "GB", 2}, {1e6, "MB", 1}, {1e3, "KB", 0}};
  for (const Unit& unit : units) {
    if (static_cast<double>(bytes) >= unit.factor) {
      std::string number =
          platform::text::fixedPointText(static_cast<double>(bytes) / unit.factor, unit.decimals);
      // "760 MB", not "760.0 MB".
      if (number.find('.') != std::string::npos) {
        number.erase(number.find_last_not_of('0') + 1);
        if (number.back() == '.') number.pop_back();
      }
      return number + " " + unit.name;
    }
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// A number of a size text, read alike in every locale: an optional sign, then decimal digits
// with '.' and an optional exponent, a hexadecimal "0x" number, "inf" or "nan".
std::optional<double> sizeNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  auto format = std::chars_format::general;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    format = std::chars_format::hex;
    text.remove_prefix(2);
  }
  // from_chars takes a '-' of its own; one sign is all a number has.
  if (text.empty() || text.front() == '-') return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

// A byte count truncated to whole bytes; a count beyond the 64-bit range stops at its top, which
// no volume offers, instead of wrapping around to a small number.
std::uint64_t wholeBytes(double bytes) {
  constexpr double pastTheTop = 18446744073709551616.0;  // 2^64
  if (bytes >= pastTheTop) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bytes);
}

}  // namespace

void ModelManager::setDownloadProgress(double progress) {
  const double previous = downloadProgress_;
  if (progress != downloadProgress_) {
    downloadProgress_ = progress;
    emit downloadProgressChanged();
  }
  if (progress > previous) {
    setLastProgressIncrease(clock_.now());
    setIsDownloadStalled(false);
    setDownloadRetryAttempt(0);
  }
}

std::optional<std::uint64_t> ModelManager::storageSizeInBytes(const std::string& text) {
  std::vector<std::string_view> pieces;
  for (std::string_view rest = text; !rest.empty();) {
    const auto space = rest.find(' ');
    if (space != 0) pieces.push_back(rest.substr(0, space));
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  if (pieces.size() != 2) return std::nullopt;
  const std::optional<double> number = sizeNumber(pieces[0]);
  if (!number) return std::nullopt;
  std::string unit(pieces[1]);
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  double factor = 0;
  if (unit == "KB") {
    factor = 1e3;
  } else if (unit == "MB") {
    factor = 1e6;
  } else if (unit == "GB") {
    factor = 1e9;
  } else {
    return std::nullopt;
  }
  const double bytes = *number * factor;
  if (!std::isfinite(bytes) || bytes < 0) return std::nullopt;
  return wholeBytes(bytes);
}

std::optional<std::string> ModelManager::diskSpaceShortfall(const CatalogueModel& model) const {
  const auto size = storageSizeInBytes(model.storageSize);
  if (!size) {
    managerLog().error("Size \"%{public}s\" of %{public}s is unreadable; not checking free space",
                       model.storageSize, model.internalName);
    return std::nullopt;
  }
  if (!environment_.availableCapacity) return std::nullopt;
  const auto folder = model.provider == TranscriptionProvider::corvane ? corvaneModelsDirectory()
                                                                       : larkspurModelsDirectory_;
  const auto available = environment_.availableCapacity(folder);
  if (!available) return std::nullopt;
  const auto needed = wholeBytes(static_cast<double>(*size) * 1.1);
  if (*available >= needed) return std::nullopt;
  return byteCountText(needed - *available);
}

void ModelManager::refuseDownload(const std::string& message) {
  setDownloadError(message);
  throw ModelManagerError::downloadFailed(message);
}

void ModelManager::finishDownload() {
  stopStallWatchdog();
  setIsDownloading(false);
  setDownloadingModelName(std::nullopt);
  setDownloadRetryAttempt(0);
}

QCoro::Task<void> ModelManager::startModelDownload(std::string name) {
  if (isDownloading_) refuseDownload(anotherDownloadRunningMessage);
  const CatalogueModel* found = findModel(name);
  if (!found) throw ModelManagerError::modelNotFound();
  const CatalogueModel model = *found;
  const auto engine = model.corvaneEngine();
  if (engine && engine->kind == CorvaneEngine::Kind::cohere &&
      environment_.physicalMemory < cohereMinimumMemory) {
    refuseDownload(cohereNeedsMoreMemoryMessage);
  }
  if (model.provider == TranscriptionProvider::larkspur &&
      model.internalName == largeWhisperBuild &&
      isM1FamilyMac(environment_.hardwareModelIdentifier)) {
    refuseDownload(whisperBuildUnsupportedMessage);
  }
  if (const auto shortfall = diskSpaceShortfall(model)) {
    refuseDownload("Not enough free disk space: " + model.storageSize +
                   " is needed plus a little headroom (" + *shortfall +
                   " short). Free up space and try again.");
  }

  setIsDownloading(true);
  setDownloadingModelName(name);
  setDownloadRetryAttempt(0);
  setDownloadProgress(0);
  setDownloadError(std::nullopt);
  startStallWatchdog();

  // Named before awaiting: g++ 12 mishandles temporaries with destructors inside co_await.
  std::function<QCoro::Task<void>(std::stop_token)> whisperAttempt = [this,
                                                                      model](std::stop_token stop) {
    return environment_.transfers->downloadWhisperModel(model, *this, std::move(stop));
  };
  std::exception_ptr failure;
  try {
    if (model.provider == TranscriptionProvider::corvane) {
      QCoro::Task<void> transfer = environment_.transfers->downloadCorvaneModel(model, *this);
      co_await lifetime_.await(std::move(transfer));
    } else {
      QCoro::Task<void> transfer = runDownloadAttempts(std::move(whisperAttempt));
      co_await std::move(transfer);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (lifetime_.hasEnded()) throw platform::CancellationError();
  if (failure) {
    // The user reads what failed and what to check; the technical account goes to the log.
    managerLog().error("Download of %{public}s failed: %{public}s", name,
                       downloadFailureDescription(failure));
    setDownloadError(downloadFailureMessage(failure, corvane::ModelRegistry::baseURL()));
    finishDownload();
    std::rethrow_exception(failure);
  }

  if (CatalogueModel* entry = findModel(name)) {
    const bool downloaded = isDownloadedOnDisk(*entry);
    if (downloaded != entry->isDownloaded) {
      entry->isDownloaded = downloaded;
      emit modelsChanged();
    }
    if (!downloaded) {
      const auto error = ModelManagerError::downloadFailed(downloadIncompleteMessage);
      setDownloadError(error.what());
      finishDownload();
      throw error;
    }
  }
  finishDownload();
}

// -- Stall flag

void ModelManager::startStallWatchdog() {
  if (stallWatchdog_) stallWatchdog_->cancel();
  setLastProgressIncrease(clock_.now());
  setIsDownloadStalled(false);
  stallWatchdog_ = DetachedTask<void>::start(
      [this](std::stop_token stop) { return watchStall(std::move(stop)); });
}

void ModelManager::stopStallWatchdog() {
  if (stallWatchdog_) stallWatchdog_->cancel();
  stallWatchdog_.reset();
  setIsDownloadStalled(false);
}

QCoro::Task<void> ModelManager::watchStall(std::stop_token stop) {
  while (!stop.stop_requested()) {
    try {
      QCoro::Task<void> tick = platform::async::sleepFor(clock_, seconds(stallTickSeconds), stop);
      co_await lifetime_.await(std::move(tick));
    } catch (const platform::CancellationError&) {
      co_return;
    }
    if (stop.stop_requested()) co_return;
    if (clock_.now() - lastProgressIncrease_ >= seconds(stallFlagAfterSeconds)) {
      setIsDownloadStalled(true);
    }
  }
}

// -- Attempts

QCoro::Task<void> ModelManager::runDownloadAttempts(
    std::function<QCoro::Task<void>(std::stop_token)> operation) {
  for (int attempt = 1;; ++attempt) {
    auto attemptTask = DetachedTask<void>::start(
        [operation](std::stop_token stop) { return operation(std::move(stop)); });
    const auto stalled = std::make_shared<bool>(false);
    auto watchdog = DetachedTask<void>::start([this, attemptTask, stalled](std::stop_token stop) {
      return watchDownloadAttempt(attemptTask, stalled, std::move(stop));
    });
    std::exception_ptr failure;
    try {
      co_await lifetime_.await(attemptTask.value());
    } catch (...) {
      failure = std::current_exception();
    }
    // The watchdog's waits end with the lifetime too.
    if (lifetime_.hasEnded()) throw platform::CancellationError();
    if (!failure) {
      watchdog.cancel();
      co_return;
    }
    // The attempt's own error is the cancellation, as if someone had stopped it on purpose.
    if (*stalled) {
      failure = std::make_exception_ptr(ModelManagerError::downloadStalled(
          modelHubName(corvane::ModelRegistry::baseURL()), attemptCancelAfterSeconds));
    }
    // Every failure is tried again, a hub out of reach too: a network that comes back within
    // the waits is what the later attempts are for.
    if (attempt == maximumDownloadAttempts) {
      watchdog.cancel();
      std::rethrow_exception(failure);
    }
    setDownloadRetryAttempt(attempt + 1);
    platform::clock::Clock& clock = clock_;
    QCoro::Task<void> pause = platform::async::sleepFor(clock, seconds(std::pow(2.0, attempt)));
    co_await lifetime_.await(std::move(pause));
    // A retry gets a fresh window before its watchdog may give up on it.
    setLastProgressIncrease(clock_.now());
    watchdog.cancel();
  }
}

QCoro::Task<void> ModelManager::watchDownloadAttempt(DetachedTask<void> attempt,
                                                     std::shared_ptr<bool> stalled,
                                                     std::stop_token stop) {
  while (!stop.stop_requested()) {
    try {
      QCoro::Task<void> tick = platform::async::sleepFor(clock_, seconds(attemptTickSeconds), stop);
      co_await lifetime_.await(std::move(tick));
    } catch (const platform::CancellationError&) {
      co_return;
    }
    if (stop.stop_requested()) co_return;
    if (clock_.now() - lastProgressIncrease_ >= seconds(attemptCancelAfterSeconds)) {
      *stalled = true;
      attempt.cancel();
      co_return;
    }
  }
}

}  // namespace sayl
