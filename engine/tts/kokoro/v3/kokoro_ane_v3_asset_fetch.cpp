#include <vector>

#include "engine/models/authorized_fetch.h"
#include "engine/models/model_registry.h"
#include "engine/tts/kokoro/kokoro_ane_constants.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_assets.h"
#include "platform/error/error.h"
#include "platform/net/url.h"

namespace corvane::KokoroAneV3Assets {

std::string assetURL(std::string_view path, std::string_view revision) {
  validateAssetPath(path);
  // The pinned release lives in this repository whatever the registry maps it to.
  const std::string url = ModelRegistry::baseURL() + "/" + std::string(KokoroAneConstants::repoId) +
                          "/resolve/" + std::string(revision) + "/" + std::string(path);
  if (!platform::net::Url::parse(url)) throw KokoroAneError::downloadFailed("Invalid asset URL");
  return url;
}

std::string fetchAsset(std::string_view path, std::string_view revision,
                       const TransferContext& context) {
  const std::string url = assetURL(path, revision);
  try {
    return DownloadUtils::fetchFile(url, "Kokoro ANE-v3 " + std::string(path), 4, 1.0, context);
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::exception&) {
    // A transfer cut short by the caller's stop ends as a cancellation, whatever the
    // transport called it.
    if (context.stop.stop_requested()) throw platform::CancellationError();
    throw;
  }
}

}  // namespace corvane::KokoroAneV3Assets
