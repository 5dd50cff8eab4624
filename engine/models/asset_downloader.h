#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/foundation/app_logger.h"
#include "engine/models/download_limits.h"
#include "engine/models/stream_download.h"
#include "platform/error/error.h"
#include "platform/net/http_session.h"

namespace corvane::AssetDownloader {

enum class ErrorKind { invalidResponse };

class Error : public platform::KindedError<ErrorKind> {
 public:
  // `statusCode` is -1 when the response was not an HTTP response.
  static Error invalidResponse(const std::string& description, int statusCode);

  const std::string& description() const { return description_; }
  int statusCode() const { return statusCode_; }

 private:
  Error(const std::string& message, std::string description, int statusCode);
  std::string description_;
  int statusCode_;
};

// How a received asset is put in place. Handlers may throw; their error reaches the caller.
struct TransferMode {
  enum class Kind { data, file };
  using DataHandler =
      std::function<void(const std::string& body, const std::filesystem::path& destination)>;
  using FileHandler = std::function<void(const std::filesystem::path& temporaryFile,
                                         const std::filesystem::path& destination)>;

  // The whole body in memory.
  static TransferMode data(DataHandler handler) { return {Kind::data, std::move(handler), {}}; }
  // Streamed into "<destination>.partial" (never through a link planted there); what the
  // handler leaves of it is removed afterwards.
  static TransferMode file(FileHandler handler) { return {Kind::file, {}, std::move(handler)}; }

  Kind kind = Kind::data;
  DataHandler dataHandler;
  FileHandler fileHandler;
};

struct Descriptor {
  std::string description;
  std::string remoteURL;
  std::filesystem::path destinationURL;
  bool skipIfExists = true;
  TransferMode transferMode;
};

// Fetches one asset with a plain GET (no token) and hands it to the transfer mode's handler;
// returns the destination. With skipIfExists, anything already at the destination is returned
// untouched. The transfer has the downloads' stall watchdog (on the context's clock) and a
// bound: DownloadLimits::inMemoryBody in memory, `maxBytes` on disk. An HTML page is no asset,
// whatever its status: the handler never sees one. The fetch holds the destination's
// PartialFileLock; temporaries a killed earlier download left beside the destination are then
// removed. Throws Error::invalidResponse for a status outside 200..299 or a URL that is not
// http(s), DownloadError stalled, invalidArtifact (past the bound, an HTML page) or
// partialFileInUse (another transfer of the asset runs), the session's NetError, or the
// handler's error.
std::filesystem::path download(const Descriptor& descriptor,
                               const platform::net::HttpSession& session, const AppLogger& logger,
                               const TransferContext& context = {},
                               std::int64_t maxBytes = DownloadLimits::unlistedAsset);

// The body of a plain GET, watched, bounded and refused as an HTML page the same way; nothing
// is written.
std::string fetchData(const std::string& url, const std::string& description,
                      const platform::net::HttpSession& session, const AppLogger& logger,
                      const TransferContext& context = {});

// The standard handlers: an atomic write of the bytes, and a move that replaces what is at
// the destination (a failed move leaves the previous item in place).
void writeDataAtomically(const std::string& data, const std::filesystem::path& destination);
void moveItemReplacingExisting(const std::filesystem::path& source,
                               const std::filesystem::path& destination);

}  // namespace corvane::AssetDownloader
