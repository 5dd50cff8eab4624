#include <algorithm>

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
    const fs::path local = folder / file.path;
    if (matchesDigest(readOrEmpty(local), file.bytes, file.sha256) && fs::exists(local)) {
      continue;
    }
    const std::string data =
        fetchAsset(remoteDirectory(variant) + "/" + file.path, pins.pinnedRevision, context);
    if (!matchesDigest(data, file.bytes, file.sha256)) {
      throw KokoroAneError::downloadFailed("Checksum mismatch: " + file.path);
    }
    platform::files::writeFileAtomically(local, data);
  }

  const std::size_t hubFolderLength = manifest.base.directory.size() + 1;
  for (const auto& entry : basePackageFiles(manifest, folder, pins, context)) {
    platform::throwIfStopped(context.stop);
    const fs::path local = folder / "base" / entry.path.substr(hubFolderLength);
    const auto existing = platform::files::readWholeFile(local);
    if (existing && matchesTreeFile(*existing, entry)) continue;
    const std::string data = fetchAsset(entry.path, pins.baseRevision, context);
    if (!matchesTreeFile(data, entry)) {
      throw KokoroAneError::downloadFailed("Checksum mismatch: " + entry.path);
    }
    platform::files::writeFileAtomically(local, data);
  }

  if (variant == KokoroAneVariant::english) {
    const fs::path vocab = folder / "vocab.json";
    if (!matchesDigest(readOrEmpty(vocab), englishVocabByteCount, pins.englishVocabSHA256)) {
      const std::string data = fetchAsset("ANE/vocab.json", pins.baseRevision, context);
      if (!matchesDigest(data, englishVocabByteCount, pins.englishVocabSHA256)) {
        throw KokoroAneError::downloadFailed("Invalid English vocab checksum");
      }
      platform::files::writeFileAtomically(vocab, data);
    }
  }

  ensureVoice(KokoroAneVariants::defaultVoice(variant), variant, folder, pins, context);
  platform::files::writeFileAtomically(manifestFile, manifestBytes);
  return folder;
}

}  // namespace corvane::KokoroAneV3Assets
