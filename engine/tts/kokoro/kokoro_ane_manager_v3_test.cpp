#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/models/testing/download_fixture.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_manager.h"
#include "engine/tts/kokoro/kokoro_ane_model_store.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_error.h"
#include "engine/tts/kokoro/v3/kokoro_ane_version.h"
#include "engine/tts/kokoro/v3/testing/kokoro_v3_hub_release.h"
#include "platform/error/error.h"
#include "platform/net/testing/test_hub.h"

namespace corvane::kokoro_ane_manager_v3_test {
namespace {

namespace fs = std::filesystem;
using testing::HubRelease;
using testing::readFile;

const fs::path kPackage = fs::path(CORVANE_KOKORO_V3_TEST_MODELS) / "v3";

// Every file below `folder`, by its path relative to it after `prefix`.
void collect(const fs::path& folder, const std::string& prefix,
             std::map<std::string, std::string>& files) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    files[prefix + fs::relative(entry.path(), folder).generic_string()] = readFile(entry.path());
  }
}

// The tiny v3 package as one language's release: its fast and decoder folders in the manifest,
// its base stages as the hub's base release, its vocabulary (for English at the base revision,
// else in the manifest) and the default voice where the hub keeps it.
HubRelease releaseOf(KokoroAneVariant variant) {
  HubRelease release;
  release.v3Files.clear();
  release.baseFiles.clear();
  release.extraBaseRevisionFiles.clear();
  collect(kPackage / "fast", "fast/", release.v3Files);
  collect(kPackage / "decoder", "decoder/", release.v3Files);
  release.v3Files["af_bella.bin"] = testing::voiceBytes(0.5F);
  release.vocab = readFile(kPackage / "vocab.json");
  switch (variant) {
    case KokoroAneVariant::mandarin:
      release.language = "zh";
      release.remoteDirectory = "ANE-v3/zh";
      release.baseDirectory = "ANE-zh";
      release.v3Files["vocab.json"] = release.vocab;
      release.extraBaseRevisionFiles["ANE-zh/voices/zf_001.bin"] = testing::voiceBytes();
      break;
    case KokoroAneVariant::japanese:
      release.language = "ja";
      release.remoteDirectory = "ANE-v3/ja";
      release.v3Files["vocab.json"] = release.vocab;
      release.extraBaseRevisionFiles["ANE-ja/voices/jf_alpha.bin"] = testing::voiceBytes();
      break;
    default:
      release.extraBaseRevisionFiles["ANE/af_heart.bin"] = testing::voiceBytes();
      break;
  }
  // The hub holds some base stages compiled: a package's description is then "coremldata.bin".
  for (const auto& model : release.baseModels) {
    KokoroAneV3Assets::Manifest manifest;
    manifest.base.directory = release.baseDirectory;
    const std::string prefix = KokoroAneV3Assets::basePackagePrefix(model, manifest);
    const fs::path bundle = prefix.substr(prefix.find('/') + 1);
    for (const auto& entry : fs::directory_iterator(kPackage / "base")) {
      if (entry.path().stem() != bundle.parent_path().stem()) continue;
      for (const auto& file : fs::directory_iterator(entry.path())) {
        std::string name = file.path().filename().string();
        if (prefix.ends_with(".mlmodelc/") && name == "Manifest.json") name = "coremldata.bin";
        release.baseFiles[prefix + name] = readFile(file.path());
      }
    }
  }
  return release;
}

class KokoroManagerV3Test : public testing::DownloadFixture {
 protected:
  KokoroAneManager::Options options(KokoroAneVariant variant,
                                    const KokoroAneV3Assets::Pins& pins) const {
    KokoroAneManager::Options options;
    options.variant = variant;
    options.directory = models();
    options.v3Pins = pins;
    return options;
  }
  // A v3 store on the fixture's clock, so the downloads' retry pauses pass at once.
  std::shared_ptr<KokoroAneModelStore> store(
      KokoroAneVariant variant, const KokoroAneV3Assets::Pins& pins,
      KokoroAneComputeUnits units = KokoroAneComputeUnits::defaultUnits(),
      KokoroAneSystemVersion system = {}) {
    return std::make_shared<KokoroAneModelStore>(models(), units, variant, pins, system, &clock_);
  }
};

template <typename Error>
std::string failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& error) {
    return error.what();
  } catch (const std::exception& error) {
    return std::string("another error: ") + error.what();
  }
  return "no failure";
}

// The tiny models give each token its id (a..z: 1..26) divided by the speed in frames of 600
// samples, and each boundary token one frame.
TEST_F(KokoroManagerV3Test, EachLanguageFetchesVerifiesCompilesAndSpeaksItsRelease) {
  const struct {
    KokoroAneVariant variant;
    std::optional<std::string> voice;
    const char* phonemes;
    float speed;
    std::vector<std::int32_t> durations;
  } cases[] = {
      {KokoroAneVariant::english, std::nullopt, "cab", 1.0F, {1, 3, 1, 2, 1}},
      // A voice the release lists beside the packages.
      {KokoroAneVariant::english, "af_bella", "z", 2.0F, {1, 13, 1}},
      {KokoroAneVariant::mandarin, std::nullopt, "dab", 1.0F, {1, 4, 1, 2, 1}},
      {KokoroAneVariant::japanese, std::nullopt, "ka", 0.5F, {1, 22, 2, 1}},
  };
  for (const auto& c : cases) {
    const std::string label(KokoroAneVariants::rawValue(c.variant));
    const HubRelease release = releaseOf(c.variant);
    const auto pins = release.publish(hub_);
    KokoroAneManager kokoro(options(c.variant, pins));
    const KokoroAneSynthesisResult result =
        kokoro.synthesizeDetailedFromPhonemes(c.phonemes, c.voice, c.speed);
    std::int64_t frames = 0;
    for (const auto duration : c.durations) frames += duration;
    EXPECT_EQ(result.predictedDurations, c.durations) << label;
    EXPECT_EQ(result.acousticFrames, frames) << label;
    EXPECT_EQ(result.samples.size(), static_cast<std::size_t>(frames * 600)) << label;
    EXPECT_EQ(result.encoderTokens, static_cast<std::int64_t>(c.durations.size())) << label;
    EXPECT_EQ(result.phonemes, c.phonemes);
    EXPECT_TRUE(result.usedFastVocoder) << label;
    EXPECT_GT(result.timings.decoder, 0.0) << label;
    EXPECT_GT(result.timings.generator, 0.0) << label;
    EXPECT_EQ(result.timings.vocoder, 0.0) << label;

    const fs::path folder = *kokoro.store()->repoDirectory();
    EXPECT_EQ(folder, KokoroAneV3Assets::languageDirectory(c.variant, models(), pins)) << label;
    EXPECT_TRUE(fs::exists(folder / "manifest.json")) << label;
    EXPECT_TRUE(fs::exists(folder / "fast" / "KokoroAlbert_32.mlmodelc")) << label;
    // Nothing of the seven-stage generation is fetched.
    EXPECT_FALSE(fs::exists(models() / "kokoro-82m-coreml" / "ANE" / "KokoroAlbert.mlmodelc"));

    // Once verified, the folder loads and speaks again without the hub, as a WAV file.
    kokoro.cleanup();
    EXPECT_FALSE(kokoro.isLoaded());
    hub_.clearRequests();
    const std::vector<std::uint8_t> wav =
        kokoro.synthesizeFromPhonemes(c.phonemes, c.voice, c.speed);
    ASSERT_GE(wav.size(), 44U) << label;
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(wav.size(), 44U + 2U * static_cast<std::size_t>(frames * 600)) << label;
    EXPECT_EQ(fileRequests(), 0U) << label;
  }
}

// Text goes through the language's front end before the v3 package: English words through the
// lexicon (here the caller's own), romanized Mandarin and Japanese as they stand.
TEST_F(KokoroManagerV3Test, EachLanguageSpeaksTextThroughItsFrontEnd) {
  const struct {
    KokoroAneVariant variant;
    const char* text;
    const char* phonemes;
    std::vector<std::int32_t> durations;
  } cases[] = {
      {KokoroAneVariant::english, "Taxi", "cab", {1, 3, 1, 2, 1}},
      {KokoroAneVariant::mandarin, "dab", "dab", {1, 4, 1, 2, 1}},
      {KokoroAneVariant::japanese, "ka", "ka", {1, 11, 1, 1}},
  };
  for (const auto& c : cases) {
    const std::string label(KokoroAneVariants::rawValue(c.variant));
    const auto pins = releaseOf(c.variant).publish(hub_);
    KokoroAneManager kokoro(options(c.variant, pins));
    kokoro.setEnglishCustomLexicon({{"taxi", "cab"}});
    const KokoroAneSynthesisResult result = kokoro.synthesizeDetailed(c.text, std::nullopt, 1.0F);
    EXPECT_EQ(result.phonemes, c.phonemes) << label;
    EXPECT_EQ(result.predictedDurations, c.durations) << label;
    std::int64_t frames = 0;
    for (const auto duration : c.durations) frames += duration;
    EXPECT_EQ(result.samples.size(), static_cast<std::size_t>(frames * 600)) << label;
    EXPECT_TRUE(result.usedFastVocoder) << label;
    EXPECT_EQ(*kokoro.store()->repoDirectory(),
              KokoroAneV3Assets::languageDirectory(c.variant, models(), pins))
        << label;
  }
}

TEST_F(KokoroManagerV3Test, RefusesSystemsLanguagesAndUnitsItWasNotValidatedOnBeforeFetching) {
  using Units = KokoroAneComputeUnits;
  const std::string oldSystem = "ANE-v3 requires macOS 15 / iOS 18 or newer";
  const std::string language = "ANE-v3 currently supports English, Japanese and Mandarin";
  const std::string units =
      "ANE-v3 uses its validated hybrid ANE/GPU routing; use default "
      "compute units";
  const struct {
    int systemMajor;
    KokoroAneVariant variant;
    KokoroAneComputeUnits units;
    std::string failure;  // empty: the load goes on and succeeds
  } cases[] = {
      {14, KokoroAneVariant::english, Units::aneTailGpu(), oldSystem},
      // The checks come in order: system, language, then units.
      {14, KokoroAneVariant::spanish, Units::cpuOnly(), oldSystem},
      {0, KokoroAneVariant::spanish, Units::cpuOnly(), language},
      {0, KokoroAneVariant::french, Units::defaultUnits(), language},
      {0, KokoroAneVariant::english, Units::cpuOnly(), units},
      {26, KokoroAneVariant::english, Units::allAne(), units},
      {26, KokoroAneVariant::english, Units::aneTailCpu(), units},
      {15, KokoroAneVariant::english, Units::aneTailGpu(), ""},
      {27, KokoroAneVariant::english, Units::aneTailCpu(), ""},
      {27, KokoroAneVariant::english, Units::aneTailGpu(), ""},
  };
  const auto pins = releaseOf(KokoroAneVariant::english).publish(hub_);
  for (const auto& c : cases) {
    const auto label = std::to_string(c.systemMajor) + " " +
                       std::string(KokoroAneVariants::rawValue(c.variant)) + " " + c.failure;
    hub_.clearRequests();
    auto kokoroStore = store(c.variant, pins, c.units, {c.systemMajor, 0});
    if (c.failure.empty()) {
      runAdvancing([&] { kokoroStore->loadIfNeeded(); });
      EXPECT_TRUE(kokoroStore->isLoaded()) << label;
      continue;
    }
    EXPECT_EQ(failureOf<KokoroAneError>([&] { kokoroStore->loadIfNeeded(); }),
              "KokoroAne input processing failed: " + c.failure)
        << label;
    EXPECT_TRUE(hub_.requests().empty()) << label;
    EXPECT_FALSE(kokoroStore->isLoaded()) << label;
  }
}

TEST_F(KokoroManagerV3Test, AV3StoreSpeaksOnlyOnceLoadedAndLoadsTheVoicesOfItsFolder) {
  const auto pins = releaseOf(KokoroAneVariant::english).publish(hub_);
  auto kokoroStore = store(KokoroAneVariant::english, pins);
  EXPECT_EQ(kokoroStore->version(), KokoroAneVersion::v3);
  const std::vector<std::int32_t> ids{0, 1, 0};
  const std::vector<float> half(128, 0.5F);
  EXPECT_EQ(failureOf<KokoroAneError>([&] { kokoroStore->synthesizeV3(ids, half, half, 1.0F); }),
            "KokoroAne model 'ANE-v3' not loaded. Call initialize() first.");

  auto settings = options(KokoroAneVariant::english, pins);
  settings.store = kokoroStore;
  KokoroAneManager kokoro(settings);
  runAdvancing([&] { kokoroStore->loadIfNeeded(); });
  EXPECT_TRUE(kokoro.isLoaded());
  kokoroStore->voicePack("af_bella");
  // The default voice comes with the load, unannounced; the v3 folder's own voice files serve.
  EXPECT_FALSE(logged("Loaded voice pack 'af_heart'"));
  EXPECT_TRUE(logged("Loaded voice pack 'af_bella'"));
  EXPECT_EQ(kokoroStore->synthesizeV3(ids, half, half, 1.0F).acousticFrames, 3);
  // Voices of another language are refused, whatever the legacy folders hold.
  EXPECT_EQ(failureOf<KokoroAneError>([&] { kokoroStore->voicePack("zf_001"); }),
            "KokoroAne voice pack is invalid: Voice 'zf_001' does not belong to english");
  // A speed beyond what the package's half-precision input holds is the package's refusal.
  EXPECT_THROW(kokoro.synthesizeDetailedFromPhonemes("ab", std::nullopt, 70000.0F),
               KokoroAneV3Error);
}

TEST_F(KokoroManagerV3Test, UnloadStopsAV3LoadAndTheNextLoadStartsAfresh) {
  const HubRelease release = releaseOf(KokoroAneVariant::english);
  const auto pins = release.publish(hub_);
  // The manifest first answers "unavailable": the load waits out a retry pause that the
  // fixture's clock only ends when told.
  const std::string manifest = platform::net::testing::TestHub::resolveTarget(
      testing::kKokoroRepo, testing::kPinnedRevision, "ANE-v3/manifest.json");
  hub_.enqueue(manifest, platform::net::testing::TestHub::status(503));
  auto kokoroStore = store(KokoroAneVariant::english, pins);
  auto load = std::async(std::launch::async, [&] { kokoroStore->loadIfNeeded(); });
  while (hub_.requestsFor(manifest).empty()) {
    ASSERT_NE(load.wait_for(std::chrono::milliseconds(1)), std::future_status::ready);
  }
  kokoroStore->unload();
  EXPECT_THROW(load.get(), platform::CancellationError);
  EXPECT_FALSE(kokoroStore->isLoaded());
  EXPECT_FALSE(kokoroStore->repoDirectory());

  runAdvancing([&] { kokoroStore->loadIfNeeded(); });
  EXPECT_TRUE(kokoroStore->isLoaded());
}

}  // namespace
}  // namespace corvane::kokoro_ane_manager_v3_test
