#include <algorithm>
#include <set>

#include "engine/models/download_config.h"
#include "engine/models/hf_tree_lister.h"
#include "engine/models/hub_request.h"
#include "engine/tts/kokoro/kokoro_ane_constants.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_assets.h"
#include "platform/error/stop_check.h"
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "platform/json/json.h"

namespace corvane::KokoroAneV3Assets {
namespace {

namespace fs = std::filesystem;
using platform::json::JsonBuilder;
using platform::json::JsonError;
using platform::json::JsonErrorKind;

constexpr std::string_view kIndexFile = "base-index-v3.json";

using FileSets = std::vector<std::vector<std::string>>;

// What a listed stage must hold to load once it is downloaded, in each form a stage comes in: as
// the platform's tools write it, with every Kokoro stage's weights in the one blob they write, or
// as one of our own ONNX folders. A listing that shows none of them was cut short.
const FileSets& compiledBundleFileSets() {
  static const FileSets sets{
      {"coremldata.bin", "model.mil", "metadata.json", "weights/weight.bin"},
      {"coremldata.bin", "model.onnx"},
  };
  return sets;
}

const FileSets& packageFileSets() {
  static const FileSets sets{
      {"Manifest.json", "Data/com.apple.CoreML/model.mlmodel",
       "Data/com.apple.CoreML/weights/weight.bin"},
      {"Manifest.json", "model.onnx"},
  };
  return sets;
}

JsonError badListing(const std::string& what) {
  return {JsonErrorKind::invalidJson, "Kokoro v3 base listing: " + what};
}

// The listed base entries that belong to the packages, in listing order; every one must be a
// safe path.
std::vector<TreeFile> packageEntries(const std::vector<TreeFile>& listing,
                                     const std::vector<std::string>& prefixes) {
  std::vector<TreeFile> kept;
  for (const auto& entry : listing) {
    if (entry.type != "file") continue;
    for (const auto& prefix : prefixes) {
      if (entry.path.starts_with(prefix)) {
        kept.push_back(entry);
        break;
      }
    }
  }
  for (const auto& entry : kept) validateAssetPath(entry.path);
  return kept;
}

bool complete(const std::vector<TreeFile>& entries, const std::vector<std::string>& prefixes) {
  std::set<std::string> paths;
  for (const auto& entry : entries) paths.insert(entry.path);
  for (const auto& prefix : prefixes) {
    const FileSets& sets =
        prefix.ends_with(".mlmodelc/") ? compiledBundleFileSets() : packageFileSets();
    const bool listed = std::any_of(sets.begin(), sets.end(), [&](const auto& files) {
      return std::all_of(files.begin(), files.end(),
                         [&](const std::string& file) { return paths.contains(prefix + file); });
    });
    if (!listed) return false;
  }
  return true;
}

// The package files below the base directory at the base revision, through the shared lister:
// it descends only into folders on the way to or inside a package.
std::vector<TreeFile> listBase(const Manifest& manifest, const Pins& pins,
                               const std::vector<std::string>& prefixes,
                               const TransferContext& context) {
  const auto wanted = [&prefixes](const std::string& path, bool isDirectory) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
      return path.starts_with(prefix) || (isDirectory && prefix.starts_with(path + "/"));
    });
  };
  std::vector<RemoteFile> files;
  try {
    files = HFTreeLister::listFiles(
        std::string(KokoroAneConstants::repoId), pins.baseRevision, manifest.base.directory, wanted,
        DownloadUtils::sharedSession(),
        HFTreeLister::ListingOptions{HubEndpoint::registry(), DownloadConfig::defaultConfig(),
                                     context});
  } catch (const std::exception&) {
    if (context.stop.stop_requested()) throw platform::CancellationError();
    throw;
  }
  std::vector<TreeFile> listing;
  for (const RemoteFile& file : files) {
    TreeFile entry{"file", file.path, std::nullopt, std::nullopt, std::nullopt};
    if (file.size >= 0) entry.size = file.size;
    if (file.contentID) {
      auto& id =
          file.contentID->kind == RemoteFile::ContentID::Kind::lfsSHA256 ? entry.lfsOid : entry.oid;
      id = file.contentID->value;
    }
    listing.push_back(std::move(entry));
  }
  return listing;
}

}  // namespace

std::string basePackagePrefix(std::string_view modelName, const Manifest& manifest) {
  std::string name(modelName);
  if (name == "KokoroProsody" || name == "KokoroTail") name += "_v2";
  const bool compiled = name == "KokoroProsody_v2" || name == "KokoroTail_v2" ||
                        (manifest.base.directory == "ANE-zh" && name == "KokoroNoise_v2");
  return manifest.base.directory + "/" + name + (compiled ? ".mlmodelc/" : ".mlpackage/");
}

std::vector<TreeFile> basePackageFiles(const Manifest& manifest, const fs::path& languageFolder,
                                       const Pins& pins, const TransferContext& context) {
  std::vector<std::string> prefixes;
  for (const auto& model : manifest.base.models) {
    prefixes.push_back(basePackagePrefix(model, manifest));
  }
  const fs::path index = languageFolder / std::string(kIndexFile);
  std::vector<TreeFile> kept;
  bool fromCache = false;
  if (const auto cached = platform::files::readWholeFile(index)) {
    try {
      kept = packageEntries(decodeTreeFiles(*cached), prefixes);
      // An index that lacks a package file was cut short or made for other packages: one
      // fresh listing replaces it instead of failing every later call.
      fromCache = complete(kept, prefixes);
    } catch (const std::exception&) {
      fromCache = false;
    }
  }
  if (!fromCache) {
    kept = packageEntries(listBase(manifest, pins, prefixes, context), prefixes);
    if (!complete(kept, prefixes)) {
      throw KokoroAneError::downloadFailed("Pinned base packages are incomplete");
    }
  }
  platform::files::writeFileAtomically(index, encodeTreeFiles(kept));
  return kept;
}

std::vector<TreeFile> decodeTreeFiles(std::string_view json) {
  const auto document = platform::json::JsonDocument::parse(json);
  const auto root = document.root();
  if (!root.isArray()) throw badListing("not a JSON list");
  std::vector<TreeFile> entries;
  entries.reserve(root.size());
  for (const auto& value : root.elements()) {
    TreeFile entry;
    auto type = value["type"].asString();
    auto path = value["path"].asString();
    if (!type || !path) throw badListing("an entry without a type or path");
    entry.type = std::move(*type);
    entry.path = std::move(*path);
    if (const auto size = value["size"]; !size.isAbsent() && !size.isNull()) {
      entry.size = size.asInt();
      if (!entry.size) throw badListing("a size that is not an integer");
    }
    if (const auto oid = value["oid"]; !oid.isAbsent() && !oid.isNull()) {
      entry.oid = oid.asString();
      if (!entry.oid) throw badListing("an oid that is not a string");
    }
    if (const auto lfs = value["lfs"]; !lfs.isAbsent() && !lfs.isNull()) {
      entry.lfsOid = lfs["oid"].asString();
      if (!entry.lfsOid) throw badListing("an lfs object without an oid");
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string encodeTreeFiles(const std::vector<TreeFile>& entries) {
  auto list = JsonBuilder::array();
  for (const auto& entry : entries) {
    auto object = JsonBuilder::object();
    object.set("type", JsonBuilder::string(entry.type));
    object.set("path", JsonBuilder::string(entry.path));
    if (entry.size) object.set("size", JsonBuilder::integer(*entry.size));
    if (entry.oid) object.set("oid", JsonBuilder::string(*entry.oid));
    if (entry.lfsOid) {
      object.set("lfs",
                 std::move(JsonBuilder::object().set("oid", JsonBuilder::string(*entry.lfsOid))));
    }
    list.append(std::move(object));
  }
  return list.serialize();
}

}  // namespace corvane::KokoroAneV3Assets
