#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/models/testing/download_fixture.h"
#include "engine/tts/frontend/mandarin_custom_lexicon.h"
#include "engine/tts/frontend/mandarin_g2p.h"
#include "engine/tts/frontend/mandarin_jieba_hmm.h"
#include "engine/tts/kokoro/kokoro_ane_compute_units.h"
#include "engine/tts/kokoro/kokoro_ane_constants.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_model_store.h"
#include "engine/tts/kokoro/kokoro_ane_resource_downloader.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane::kokoro_ane_model_store_mandarin_test {
namespace {

namespace fs = std::filesystem;
using platform::ml::testing::ScriptedModel;

void writeBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

void appendLittle(std::string& bytes, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void appendReadings(std::string& bytes, const std::vector<std::string>& readings) {
  bytes.push_back(static_cast<char>(readings.size()));
  for (const auto& reading : readings) {
    bytes.push_back(static_cast<char>(reading.size()));
    bytes += reading;
  }
}

std::string singlesFile() {
  std::string bytes;
  appendLittle(bytes, 0x4F60, 4);  // 你
  appendReadings(bytes, {"ni3"});
  appendLittle(bytes, 0x597D, 4);  // 好
  appendReadings(bytes, {"hao3", "hao4"});
  return bytes;
}

std::string phrasesFile() {
  std::string bytes;
  const std::string word = "\u4f60\u597d";
  appendLittle(bytes, static_cast<std::uint32_t>(word.size()), 2);
  bytes += word;
  appendReadings(bytes, {"ni3", "hao3"});
  return bytes;
}

class KokoroMandarinStoreTest : public testing::DownloadFixture {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    for (const KokoroAneStage stage : KokoroAneStages::allCases()) {
      const fs::path bundle = folder() / std::string(KokoroAneStages::modelFileName(stage));
      writeBytes(bundle / "coremldata.bin", "{}");
      writeBytes(bundle / "model.onnx", "onnx");
      scripts_.push_back(std::make_unique<ScriptedModel>(
          bundle, platform::ml::MLModelDescription{},
          [](const auto&, auto*) { return platform::ml::testing::ScriptedOutputs{}; }));
    }
    writeBytes(folder() / "vocab.json", "{\"a\": 1}");
    writeBytes(folder() / "voices/zf_001.bin",
               std::string(KokoroAneResourceDownloader::voicePackByteCount, '\0'));
    writeBytes(folder() / "g2pw/g2pw.mlmodelc/coremldata.bin", "{}");
    writeBytes(folder() / "g2pw/g2pw.mlmodelc/model.onnx", "onnx");
    writeBytes(folder() / "g2p/pinyin_single.bin", singlesFile());
    writeBytes(folder() / "g2p/pinyin_phrases.bin", phrasesFile());
  }

  fs::path folder() const { return models() / "kokoro-82m-coreml/ANE-zh"; }
  std::unique_ptr<KokoroAneModelStore> loadedStore(KokoroAneVariant variant) {
    auto store = std::make_unique<KokoroAneModelStore>(
        models(), KokoroAneComputeUnits::aneTailGpu(), variant);
    if (variant == KokoroAneVariant::mandarin) store->loadIfNeeded();
    return store;
  }
  void serve(const std::string& path, const std::string& content) {
    hub_.addFile(std::string(KokoroAneConstants::repoId), "main", path, content);
  }

  std::vector<std::unique_ptr<ScriptedModel>> scripts_;
};

TEST_F(KokoroMandarinStoreTest, WithoutOptionalAssetsTheDictionaryServesAlone) {
  auto store = loadedStore(KokoroAneVariant::mandarin);
  const auto mandarin = store->loadMandarinG2P();
  EXPECT_TRUE(logged("Loaded Mandarin G2P (phrases=1, singles=2, jieba=false, g2pw=off)"));
  EXPECT_EQ(store->loadMandarinG2P(), mandarin);
}

TEST_F(KokoroMandarinStoreTest, OnlyALoadedMandarinStoreBuildsTheFrontEnd) {
  const struct {
    KokoroAneVariant variant;
    bool load;
    KokoroAneErrorKind kind;
    const char* message;
  } cases[] = {
      {KokoroAneVariant::japanese, false, KokoroAneErrorKind::inputProcessingFailed,
       "Mandarin G2P requested on a non-mandarin store"},
      {KokoroAneVariant::mandarin, false, KokoroAneErrorKind::modelNotLoaded,
       "Mandarin G2P (repo not initialized)"},
  };
  for (const auto& entry : cases) {
    KokoroAneModelStore store(models(), KokoroAneComputeUnits::aneTailGpu(), entry.variant);
    try {
      store.loadMandarinG2P();
      ADD_FAILURE() << entry.message;
    } catch (const KokoroAneError& error) {
      EXPECT_EQ(error.kind(), entry.kind);
      EXPECT_NE(std::string(error.what()).find(entry.message), std::string::npos);
    }
  }
}

// Present files are never fetched again, so a cached file that does not decode must go.
TEST_F(KokoroMandarinStoreTest, UndecodableCachedAssetsAreRemovedAndFetchedAgain) {
  writeBytes(folder() / "g2p/pinyin_single.bin", singlesFile().substr(0, 7));
  serve("ANE-zh/assets/pinyin_single.bin", singlesFile());
  auto store = loadedStore(KokoroAneVariant::mandarin);
  EXPECT_THROW(store->loadMandarinG2P(), std::exception);
  EXPECT_FALSE(fs::exists(folder() / "g2p/pinyin_single.bin"));
  EXPECT_NE(store->loadMandarinG2P(), nullptr);

  const auto bytes = MandarinJiebaHmmTables{}.serialize();
  writeBytes(folder() / "g2p/jieba_hmm_start.bin",
             std::string(bytes.start.begin(), bytes.start.end()));
  writeBytes(folder() / "g2p/jieba_hmm_trans.bin",
             std::string(bytes.trans.begin(), bytes.trans.end()));
  writeBytes(folder() / "g2p/jieba_hmm_emit.bin", "not a table");
  store->unload();
  store->loadIfNeeded();
  store->loadMandarinG2P();
  bool warned = false;
  for (const auto& line : messages()) {
    warned |= line.starts_with("Jieba HMM tables failed to parse (") &&
              line.ends_with("); HMM segmentation disabled.");
  }
  EXPECT_TRUE(warned);
  EXPECT_FALSE(fs::exists(folder() / "g2p/jieba_hmm_emit.bin"));
}

TEST_F(KokoroMandarinStoreTest, ANewCustomLexiconReplacesTheFrontEndWithACopy) {
  auto store = loadedStore(KokoroAneVariant::mandarin);
  const auto before = store->loadMandarinG2P();
  store->setMandarinCustomLexicon(MandarinCustomLexicon::empty());
  const auto after = store->loadMandarinG2P();
  EXPECT_NE(after, before);
  store->unload();
  store->loadIfNeeded();
  EXPECT_NE(store->loadMandarinG2P(), after);
}

}  // namespace
}  // namespace corvane::kokoro_ane_model_store_mandarin_test
