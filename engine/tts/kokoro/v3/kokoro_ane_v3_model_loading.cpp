#include <algorithm>
#include <charconv>
#include <exception>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_error.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_pipeline.h"
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_configuration.h"
#include "platform/net/digest.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Written into every bundle this loader compiles: what it was compiled from and by. A bundle
// without it, or with other values, is compiled again, so a package replaced by a newer
// release or a bundle left by another runtime never shadows the package beside it.
constexpr std::string_view kStampFile = "compile-stamp.json";

const AppLogger& loadingLogger() {
  static const AppLogger logger("KokoroAneV3Pipeline");
  return logger;
}

bool pathExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::string freshSuffix() {
  std::random_device device;
  std::uniform_int_distribution<std::uint32_t> digits;
  std::string suffix;
  for (int part = 0; part < 4; ++part) {
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, digits(device), 16).ptr;
    suffix.append(buffer, end);
  }
  return suffix;
}

// SHA-256 over the package's files in path order, each named with its own digest.
std::string packageDigest(const fs::path& package) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(package)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), package));
  }
  std::sort(files.begin(), files.end());
  platform::net::Digest digest(platform::net::DigestAlgorithm::sha256);
  for (const auto& file : files) {
    digest.update(file.generic_string());
    digest.update(std::string_view("\0", 1));
    digest.update(
        platform::net::fileDigestHex(package / file, platform::net::DigestAlgorithm::sha256));
    digest.update("\n");
  }
  return platform::net::hexString(digest.finish());
}

std::string stampText(const std::string& packageSha256) {
  return platform::json::JsonBuilder::object()
      .set("package_sha256", platform::json::JsonBuilder::string(packageSha256))
      .set("runtime", platform::json::JsonBuilder::string(platform::ml::MLModel::runtimeVersion()))
      .serialize();
}

bool stampMatches(const fs::path& compiled, const std::string& expected) {
  const auto text = platform::files::readWholeFile(compiled / kStampFile);
  return text && *text == expected;
}

// Compiles the package and puts the result at `compiled` with its stamp, moving a bundle that
// is there aside first when it is stale or `replace` says it failed. A loader that finished
// first leaves a stamped bundle in place, which is then used as it is.
void compileAndInstall(const fs::path& package, const fs::path& compiled, const std::string& stamp,
                       bool replace) {
  const fs::path temporary = platform::ml::MLModel::compileModel(package);
  const fs::path staging = compiled.string() + "." + freshSuffix();
  const fs::path stale = compiled.string() + ".stale." + freshSuffix();
  try {
    fs::copy(temporary, staging, fs::copy_options::recursive);
    platform::files::writeFileAtomically(staging / kStampFile, stamp);
    std::error_code error;
    if (pathExists(compiled) && (replace || !stampMatches(compiled, stamp))) {
      fs::rename(compiled, stale, error);
    }
    fs::rename(staging, compiled, error);
    if (error && !stampMatches(compiled, stamp)) {
      throw fs::filesystem_error("Cannot install the compiled model", staging, compiled, error);
    }
  } catch (...) {
    KokoroAneV3Pipeline::removeQuietly(staging);
    KokoroAneV3Pipeline::removeQuietly(stale);
    KokoroAneV3Pipeline::removeQuietly(temporary.parent_path());
    throw;
  }
  KokoroAneV3Pipeline::removeQuietly(staging);
  KokoroAneV3Pipeline::removeQuietly(stale);
  KokoroAneV3Pipeline::removeQuietly(temporary.parent_path());
}

}  // namespace

std::vector<std::int64_t> KokoroAneV3Pipeline::discoverBuckets(const fs::path& folder,
                                                               const std::string& prefix) {
  std::set<std::int64_t> buckets;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const fs::path& path = entry.path();
    const std::string extension = path.extension().string();
    if (extension != ".mlpackage" && extension != ".mlmodelc") continue;
    const std::string name = path.filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string digits = path.stem().string().substr(prefix.size());
    if (digits.empty()) continue;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) continue;
    buckets.insert(value);
  }
  return {buckets.begin(), buckets.end()};
}

std::shared_ptr<platform::ml::MLModel> KokoroAneV3Pipeline::loadModel(
    const fs::path& folder, const std::string& stem, platform::ml::MLComputeUnits units,
    bool lowPrecisionAccumulation) {
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits = units;
  configuration.allowLowPrecisionAccumulationOnGPU = lowPrecisionAccumulation;
  const fs::path compiled = folder / (stem + ".mlmodelc");
  const fs::path package = folder / (stem + ".mlpackage");

  if (!pathExists(package)) {
    if (!pathExists(compiled)) throw KokoroAneV3Error::missingModel(stem);
    return platform::ml::MLModel::load(compiled, configuration);
  }
  const std::string stamp = stampText(packageDigest(package));
  bool failedToLoad = false;
  if (pathExists(compiled) && stampMatches(compiled, stamp)) {
    try {
      return platform::ml::MLModel::load(compiled, configuration);
    } catch (const std::exception& error) {
      loadingLogger().warning("Compiled " + stem + " does not load (" + error.what() +
                              "); compiling the package again");
      failedToLoad = true;
    }
  } else if (pathExists(compiled)) {
    loadingLogger().info("Compiled " + stem + " is not from this package and runtime; compiling");
  }
  compileAndInstall(package, compiled, stamp, failedToLoad);
  return platform::ml::MLModel::load(compiled, configuration);
}

void KokoroAneV3Pipeline::removeQuietly(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
}

}  // namespace corvane
