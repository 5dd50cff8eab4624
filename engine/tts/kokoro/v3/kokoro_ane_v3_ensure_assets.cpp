#include <algorithm>

#include "engine/models/download_error.h"
#include "engine/tts/kokoro/kokoro_ane_constants.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_assets.h"
#include "platform/error/stop_check.h"
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "platform/net/digest.h"

namespace corvane::KokoroAneV3Assets {
namespace {

namespace fs = std::filesystem;

const std::string& manifestDigest(KokoroAneVariant variant, const Pins& pins) {
  switch (variant) {
    case KokoroAneVariant::mandarin:
      return pins.mandarinManifestSHA256;
    case KokoroAneVariant::japanese:
      return pins.japaneseManifestSHA256;
    default:
      return pins.englishManifestSHA256;
  }
}

std::string sha256Hex(std::string_view data) {
  platform::net::Digest digest(platform::net::DigestAlgorithm::sha256);
  digest.update(data);
  return platform::net::hexString(digest.finish());
}

std::string readOrEmpty(const fs::path& file) {
  return platform::files::readWholeFile(file).value_or(std::string());
}

void requireExpectedDependencies(const Manifest& manifest, KokoroAneVariant variant,
                                 const Pins& pins) {
  const std::string expectedDirectory = variant == KokoroAneVariant::mandarin ? "ANE-zh" : "ANE";
  std::vector<std::string> models = manifest.base.models;
  std::vector<std::string> expected = baseModelNames();
  std::sort(models.begin(), models.end());
  models.erase(std::unique(models.begin(), models.end()), models.end());
  std::sort(expected.begin(), expected.end());
  if (manifest.language != languageCode(variant) ||
      manifest.base.repoId != KokoroAneConstants::repoId ||
      manifest.base.revision != pins.baseRevision || manifest.base.directory != expectedDirectory ||
      models != expected) {
    throw KokoroAneError::downloadFailed("Unexpected v3 checkpoint dependencies");
  }
}

// What the base index lists of a package file, as the downloader checks it: the LFS digest, else
// the git blob id, and the listed size. An entry without either has nothing to match.
RemoteFile pinnedTreeFile(const TreeFile& entry) {
  if (!entry.size || (!entry.lfsOid && !entry.oid)) {
    throw KokoroAneError::downloadFailed("Checksum mismatch: " + entry.path);
  }
  return RemoteFile{entry.path, *entry.size,
                    entry.lfsOid ? RemoteFile::ContentID::lfsSHA256(*entry.lfsOid)
                                 : RemoteFile::ContentID::gitBlobSHA1(*entry.oid)};
}

// Whether the downloader refused a body for its size or digest: the pin was not met.
bool missesThePin(const DownloadError& error) {
  if (error.kind() != DownloadErrorKind::invalidArtifact) return false;
  const std::string& reason = error.reason();
  return reason.starts_with("size mismatch") || reason.starts_with("content digest mismatch");
}

// A pinned file whose fetched content never met its pin is the release's checksum failure.
template <typename Fetch>
void fetchPinned(const std::string& path, Fetch&& fetch) {
  try {
    fetch();
  } catch (const DownloadError& error) {
    if (!missesThePin(error)) throw;
    throw KokoroAneError::downloadFailed("Checksum mismatch: " + path);
  }
}

}  // namespace

fs::path ensureAssets(KokoroAneVariant variant, const std::optional<fs::path>& modelsRoot,
                      const Pins& pins, const TransferContext& context) {
  checkSupported(variant);
  const fs::path folder = languageDirectory(variant, modelsRoot, pins);
  fs::create_directories(folder);

  const fs::path manifestFile = folder / "manifest.json";
  const std::string& expectedDigest = manifestDigest(variant, pins);
  std::string manifestBytes = readOrEmpty(manifestFile);
  if (sha256Hex(manifestBytes) != expectedDigest) {
    manifestBytes =
        fetchAsset(remoteDirectory(variant) + "/manifest.json", pins.pinnedRevision, context);
  }
  if (sha256Hex(manifestBytes) != expectedDigest) {
    throw KokoroAneError::downloadFailed("Invalid pinned v3 manifest checksum");
  }
  const Manifest manifest = decodeManifest(manifestBytes);
  requireExpectedDependencies(manifest, variant, pins);

  for (const auto& file : requiredFiles(manifest)) {
    platform::throwIfStopped(context.stop);
    fetchPinned(file.path, [&] {
      fetchAssetFile(
          remoteDirectory(variant) + "/" + file.path, pins.pinnedRevision, folder / file.path, {},
          context,
          RemoteFile{file.path, file.bytes, RemoteFile::ContentID::lfsSHA256(file.sha256)});
    });
  }

  const std::size_t hubFolderLength = manifest.base.directory.size() + 1;
  for (const auto& entry : basePackageFiles(manifest, folder, pins, context)) {
    platform::throwIfStopped(context.stop);
    fetchPinned(entry.path, [&] {
      fetchAssetFile(entry.path, pins.baseRevision,
                     folder / "base" / entry.path.substr(hubFolderLength), {}, context,
                     pinnedTreeFile(entry));
    });
  }

  if (variant == KokoroAneVariant::english) {
    try {
      fetchAssetFile("ANE/vocab.json", pins.baseRevision, folder / "vocab.json", {}, context,
                     RemoteFile{"ANE/vocab.json", englishVocabByteCount,
                                RemoteFile::ContentID::lfsSHA256(pins.englishVocabSHA256)});
    } catch (const DownloadError& error) {
      if (!missesThePin(error)) throw;
      throw KokoroAneError::downloadFailed("Invalid English vocab checksum");
    }
  }

  ensureVoice(KokoroAneVariants::defaultVoice(variant), variant, folder, pins, context);
  platform::files::writeFileAtomically(manifestFile, manifestBytes);
  return folder;
}

}  // namespace corvane::KokoroAneV3Assets
