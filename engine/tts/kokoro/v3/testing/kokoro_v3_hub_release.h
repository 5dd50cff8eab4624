#pragma once

#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/models/testing/test_files.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_assets.h"
#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/net/digest.h"
#include "platform/net/testing/test_hub.h"

namespace corvane::testing {

inline constexpr const char* kKokoroRepo = "CorvaneLabs/kokoro-82m-coreml";
inline const std::string kPinnedRevision(40, 'a');
inline const std::string kBaseRevision(40, 'b');

inline std::string sha256Of(std::string_view data) {
  platform::net::Digest digest(platform::net::DigestAlgorithm::sha256);
  digest.update(data);
  return platform::net::hexString(digest.finish());
}

// 510 rows of 256 floats, each value the row number plus a fraction.
inline std::string voiceBytes(float offset = 0.0F) {
  std::string data(KokoroAneV3Assets::voiceByteCount, '\0');
  for (std::size_t i = 0; i < data.size() / 4; ++i) {
    const float value = static_cast<float>(i / 256) + offset;
    std::memcpy(data.data() + 4 * i, &value, 4);
  }
  return data;
}

// A v3 release of one language on the loopback hub: the files of its manifest under the
// remote directory at the pinned revision, the base packages, vocabulary and voices at the
// base revision. Tests edit the maps, then publish.
struct HubRelease {
  std::string language = "en";
  std::string remoteDirectory = "ANE-v3";
  std::string baseDirectory = "ANE";
  std::vector<std::string> baseModels = KokoroAneV3Assets::baseModelNames();
  std::map<std::string, std::string> v3Files;    // path in the language folder -> content
  std::map<std::string, std::string> baseFiles;  // hub path -> content
  std::string vocab = std::string(1400, 'v') + "0123456789abcdef";
  std::map<std::string, std::string> extraBaseRevisionFiles;  // hub path -> content
  // Manifest entries whose listed size or digest differs from the content.
  std::map<std::string, std::string> listedDigest;
  std::map<std::string, std::int64_t> listedBytes;
  std::vector<std::string> extraManifestPaths;
  std::optional<std::string> manifestOverride;

  HubRelease() {
    v3Files["fast/native-source.json"] = "{\"native\":1}";
    for (const auto& package : KokoroAneV3Assets::requiredPackages()) {
      v3Files[package + ".mlpackage/Manifest.json"] = "{\"package\":\"" + package + "\"}";
      v3Files[package + ".mlpackage/model.onnx"] = "onnx of " + package;
    }
    v3Files["af_bella.bin"] = voiceBytes(0.5F);
    for (const auto& model : baseModels) addBaseModel(model, "");
    extraBaseRevisionFiles["ANE/af_heart.bin"] = voiceBytes();
  }

  // The hub files of one base stage (its compiled or package form).
  void addBaseModel(const std::string& model, const std::string& salt) {
    KokoroAneV3Assets::Manifest manifest;
    manifest.base.directory = baseDirectory;
    const std::string prefix = KokoroAneV3Assets::basePackagePrefix(model, manifest);
    if (prefix.ends_with(".mlmodelc/")) {
      baseFiles[prefix + "coremldata.bin"] = "{\"stage\":\"" + model + salt + "\"}";
    } else {
      baseFiles[prefix + "Manifest.json"] = "{\"stage\":\"" + model + salt + "\"}";
    }
    baseFiles[prefix + "model.onnx"] = "onnx of " + model + salt;
  }

  // The hub files of one base stage as the platform's tools write it: a compiled ML Program, or
  // an ML Program package whose manifest names its model file and weights.
  void addToolWrittenBaseModel(const std::string& model) {
    KokoroAneV3Assets::Manifest manifest;
    manifest.base.directory = baseDirectory;
    const std::string prefix = KokoroAneV3Assets::basePackagePrefix(model, manifest);
    for (auto entry = baseFiles.begin(); entry != baseFiles.end();) {
      entry = entry->first.starts_with(prefix) ? baseFiles.erase(entry) : std::next(entry);
    }
    if (prefix.ends_with(".mlmodelc/")) {
      for (const auto& [path, content] : compilerPrintedModelFiles()) {
        baseFiles[prefix + path] = content;
      }
      return;
    }
    baseFiles[prefix + "Manifest.json"] =
        R"({"fileFormatVersion": "1.0.0", "itemInfoEntries": {)"
        R"("1A": {"name": "model.mlmodel", "path": "com.apple.CoreML/model.mlmodel"}, )"
        R"("2B": {"name": "weights", "path": "com.apple.CoreML/weights"}}, )"
        R"("rootModelIdentifier": "1A"})";
    baseFiles[prefix + "Data/com.apple.CoreML/model.mlmodel"] = "model of " + model;
    baseFiles[prefix + "Data/com.apple.CoreML/weights/weight.bin"] = "weights of " + model;
  }

  std::string manifest() const {
    if (manifestOverride) return *manifestOverride;
    using platform::json::JsonBuilder;
    auto models = JsonBuilder::array();
    for (const auto& model : baseModels) models.append(JsonBuilder::string(model));
    auto files = JsonBuilder::array();
    const auto addEntry = [&](const std::string& path, const std::string& content) {
      auto entry = JsonBuilder::object();
      entry.set("path", JsonBuilder::string(path));
      const auto bytes = listedBytes.find(path);
      entry.set("bytes", JsonBuilder::integer(bytes != listedBytes.end()
                                                  ? bytes->second
                                                  : static_cast<std::int64_t>(content.size())));
      const auto digest = listedDigest.find(path);
      entry.set("sha256", JsonBuilder::string(digest != listedDigest.end() ? digest->second
                                                                           : sha256Of(content)));
      files.append(std::move(entry));
    };
    for (const auto& [path, content] : v3Files) addEntry(path, content);
    for (const auto& path : extraManifestPaths) addEntry(path, "");
    auto base = JsonBuilder::object();
    base.set("repo_id", JsonBuilder::string(kKokoroRepo));
    base.set("revision", JsonBuilder::string(kBaseRevision));
    base.set("directory", JsonBuilder::string(baseDirectory));
    base.set("models", std::move(models));
    auto root = JsonBuilder::object();
    root.set("schema_version", JsonBuilder::integer(1));
    root.set("language", JsonBuilder::string(language));
    root.set("base", std::move(base));
    root.set("files", std::move(files));
    root.set("notes", JsonBuilder::string("unknown keys are ignored"));
    return root.serialize(true);
  }

  KokoroAneV3Assets::Pins pins() const {
    const std::string digest = sha256Of(manifest());
    return {kPinnedRevision, kBaseRevision, digest, digest, digest, sha256Of(vocab)};
  }

  // Puts the release on the hub under `repo` (the listing) and the Kokoro repository (files).
  KokoroAneV3Assets::Pins publish(platform::net::testing::TestHub& hub,
                                  const std::string& listingRepo = kKokoroRepo) const {
    hub.addFile(kKokoroRepo, kPinnedRevision, remoteDirectory + "/manifest.json", manifest());
    for (const auto& [path, content] : v3Files) {
      hub.addFile(kKokoroRepo, kPinnedRevision, remoteDirectory + "/" + path, content);
    }
    for (const auto& [path, content] : baseFiles) {
      // Odd files go through the blob id, even ones through LFS.
      platform::net::testing::TestHub::FileOptions options;
      options.lfs = content.size() % 2 == 0;
      hub.addFile(listingRepo, kBaseRevision, path, content, options);
      if (listingRepo != kKokoroRepo)
        hub.addFile(kKokoroRepo, kBaseRevision, path, content, options);
    }
    hub.addFile(kKokoroRepo, kBaseRevision, "ANE/vocab.json", vocab);
    for (const auto& [path, content] : extraBaseRevisionFiles) {
      hub.addFile(kKokoroRepo, kBaseRevision, path, content);
    }
    return pins();
  }
};

inline std::string fileText(const std::filesystem::path& file) {
  return platform::files::readWholeFile(file).value_or("<missing>");
}

}  // namespace corvane::testing
