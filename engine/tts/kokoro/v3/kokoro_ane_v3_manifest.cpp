#include <set>

#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_assets.h"
#include "platform/json/json.h"
#include "platform/net/digest.h"

namespace corvane::KokoroAneV3Assets {
namespace {

using platform::json::JsonError;
using platform::json::JsonErrorKind;
using platform::json::JsonValue;

JsonError badManifest(const std::string& what) {
  return {JsonErrorKind::invalidJson, "Kokoro v3 manifest: " + what};
}

std::string stringField(const JsonValue& object, const char* key) {
  auto value = object[key].asString();
  if (!value) throw badManifest(std::string("\"") + key + "\" is missing or not a string");
  return std::move(*value);
}

std::int64_t integerField(const JsonValue& object, const char* key) {
  const auto value = object[key].asInt();
  if (!value) throw badManifest(std::string("\"") + key + "\" is missing or not an integer");
  return *value;
}

std::vector<JsonValue> arrayField(const JsonValue& object, const char* key) {
  const auto value = object[key];
  if (!value.isArray()) throw badManifest(std::string("\"") + key + "\" is missing or not a list");
  return value.elements();
}

bool keptFile(const std::string& path) {
  const bool inPackageFolder = path.starts_with("fast/") || path.starts_with("decoder/");
  if (inPackageFolder && path.find(".mlpackage/") != std::string::npos) return true;
  if (path == "fast/native-source.json" || path == "vocab.json") return true;
  return path.find('/') == std::string::npos && path.ends_with(".bin");
}

}  // namespace

const std::vector<std::string>& baseModelNames() {
  static const std::vector<std::string> names{
      "KokoroAlbert",   "KokoroPostAlbert", "KokoroAlignment", "KokoroProsody",
      "KokoroNoise_v2", "KokoroVocoder",    "KokoroTail"};
  return names;
}

const std::vector<std::string>& requiredPackages() {
  static const std::vector<std::string> packages{
      "fast/KokoroAlbert_32", "fast/KokoroAlbert_64", "fast/KokoroSourceGenerator",
      "decoder/KokoroDecoderPre_120", "decoder/KokoroDecoderPre_200"};
  return packages;
}

void checkSupported(KokoroAneVariant variant) {
  if (variant == KokoroAneVariant::spanish || variant == KokoroAneVariant::french) {
    throw KokoroAneError::inputProcessingFailed(
        "ANE-v3 currently supports English, Japanese and Mandarin");
  }
}

std::string_view languageCode(KokoroAneVariant variant) {
  switch (variant) {
    case KokoroAneVariant::mandarin:
      return "zh";
    case KokoroAneVariant::japanese:
      return "ja";
    default:
      return "en";
  }
}

std::string remoteDirectory(KokoroAneVariant variant) {
  if (variant == KokoroAneVariant::english) return "ANE-v3";
  return "ANE-v3/" + std::string(languageCode(variant));
}

Manifest decodeManifest(std::string_view json) {
  const auto document = platform::json::JsonDocument::parse(json);
  const auto root = document.root();
  if (!root.isObject()) throw badManifest("not a JSON object");
  Manifest manifest;
  manifest.schemaVersion = integerField(root, "schema_version");
  manifest.language = stringField(root, "language");
  const auto base = root["base"];
  if (!base.isObject()) throw badManifest("\"base\" is missing or not an object");
  manifest.base.repoId = stringField(base, "repo_id");
  manifest.base.revision = stringField(base, "revision");
  manifest.base.directory = stringField(base, "directory");
  for (const auto& model : arrayField(base, "models")) {
    auto name = model.asString();
    if (!name) throw badManifest("a base model name is not a string");
    manifest.base.models.push_back(std::move(*name));
  }
  for (const auto& entry : arrayField(root, "files")) {
    if (!entry.isObject()) throw badManifest("a file entry is not an object");
    manifest.files.push_back(
        {stringField(entry, "path"), integerField(entry, "bytes"), stringField(entry, "sha256")});
  }
  return manifest;
}

void validateAssetPath(std::string_view path) {
  const auto unsafe = [&] {
    return KokoroAneError::downloadFailed("Unsafe asset path: " + std::string(path));
  };
  if (path.empty() || path.front() == '/') throw unsafe();
  if (path.find_first_of("\\?#%") != std::string_view::npos) throw unsafe();
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view piece = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (piece.empty() || piece == "." || piece == "..") throw unsafe();
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
}

std::vector<File> requiredFiles(const Manifest& manifest) {
  if (manifest.schemaVersion != 1) throw KokoroAneError::downloadFailed("Unsupported v3 manifest");
  for (const auto& file : manifest.files) validateAssetPath(file.path);
  std::vector<File> kept;
  std::set<std::string> paths;
  for (const auto& file : manifest.files) {
    if (!keptFile(file.path)) continue;
    if (!paths.insert(file.path).second) {
      throw KokoroAneError::downloadFailed("Incomplete v3 manifest");
    }
    kept.push_back(file);
  }
  std::vector<std::string> needed{"fast/native-source.json"};
  for (const auto& package : requiredPackages())
    needed.push_back(package + ".mlpackage/Manifest.json");
  for (const auto& path : needed) {
    if (!paths.contains(path)) throw KokoroAneError::downloadFailed("Incomplete v3 manifest");
  }
  return kept;
}

bool matchesDigest(std::string_view data, std::int64_t bytes, std::string_view sha256) {
  if (static_cast<std::int64_t>(data.size()) != bytes) return false;
  platform::net::Digest digest(platform::net::DigestAlgorithm::sha256);
  digest.update(data);
  return platform::net::hexString(digest.finish()) == sha256;
}

}  // namespace corvane::KokoroAneV3Assets
