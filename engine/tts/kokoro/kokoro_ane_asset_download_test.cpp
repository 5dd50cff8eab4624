#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/models/download_error.h"
#include "engine/models/testing/download_fixture.h"
#include "engine/tts/kokoro/kokoro_ane_constants.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_resource_downloader.h"
#include "engine/tts/kokoro/kokoro_ane_voice_pack.h"
#include "platform/files/read_file.h"
#include "platform/net/testing/test_hub.h"

namespace corvane::kokoro_ane_asset_download_test {
namespace {

namespace fs = std::filesystem;
namespace Downloader = KokoroAneResourceDownloader;
using platform::net::testing::TestHttpResponse;
using platform::net::testing::TestHub;

const std::string kKokoroRepo(KokoroAneConstants::repoId);

void writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string readText(const fs::path& file) {
  return platform::files::readWholeFile(file).value_or("<absent>");
}

// A voice pack whose values count up, in both of its forms.
KokoroAneVoicePack countingVoicePack() {
  std::vector<float> values(510 * 256);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 1000) / 8;
  return KokoroAneVoicePack(std::move(values));
}

std::string voicePackJSON(const KokoroAneVoicePack& pack) {
  std::string json = "{";
  for (int row = 0; row < 510; ++row) {
    json += (row == 0 ? "\"" : ",\"") + std::to_string(row + 1) + "\":[";
    for (int column = 0; column < 256; ++column) {
      if (column > 0) json += ",";
      json += std::to_string(pack.storage()[static_cast<std::size_t>(row * 256 + column)]);
    }
    json += "]";
  }
  return json + "}";
}

class KokoroAssetDownloadTest : public testing::DownloadFixture {
 protected:
  fs::path shared() const { return models() / "kokoro"; }
  fs::path mandarin() const { return models() / "kokoro-82m-coreml/ANE-zh"; }
  fs::path japanese() const { return models() / "kokoro-82m-coreml/ANE-ja"; }
  fs::path english() const { return models() / "kokoro-82m-coreml/ANE"; }
  std::string target(const std::string& path) const {
    return TestHub::resolveTarget(kKokoroRepo, "main", path);
  }
  void serve(const std::string& path, const std::string& content) {
    hub_.addFile(kKokoroRepo, "main", path, content);
  }
};

// A success status with nothing usable in it must not become a cached file: nothing would
// ever fetch it again. Every attempt of the downloader gets the same answer.
TEST_F(KokoroAssetDownloadTest, UnusableBodiesWithASuccessStatusAreNeverCached) {
  const struct {
    const char* name;
    TestHttpResponse answer;
  } answers[] = {
      {"html page", TestHub::htmlPage(200)},
      {"html without its type", TestHub::status(200, "  <html><body>busy</body></html>")},
      {"empty body", TestHub::status(200, "")},
  };
  const auto answerEveryAttempt = [this](const std::string& path, const TestHttpResponse& answer) {
    for (int attempt = 0; attempt < 4; ++attempt) hub_.enqueue(target(path), answer);
  };
  const std::string french(KokoroAneConstants::frenchLexiconCacheFile);
  serve(french, "{\"lower\":{}}");
  serve("us_lexicon_cache.json", "{\"lower\":{}}");
  serve("ANE-zh/assets/pinyin_phrases.bin", "phrases");
  serve("ANE-zh/assets/pinyin_single.bin", "single");
  serve("ANE-ja/assets/sys.dic", "dictionary");
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.name);
    fs::remove_all(models() / "kokoro");
    fs::remove_all(mandarin());
    answerEveryAttempt(french, answer.answer);
    EXPECT_THROW(Downloader::ensureRepositoryFile(french, models()), DownloadError);
    EXPECT_FALSE(fs::exists(shared() / french));

    answerEveryAttempt("us_lexicon_cache.json", answer.answer);
    EXPECT_FALSE(Downloader::ensureEnglishLexicon(models()));
    EXPECT_FALSE(fs::exists(shared() / "us_lexicon_cache.json"));

    answerEveryAttempt("ANE-zh/assets/pinyin_single.bin", answer.answer);
    EXPECT_THROW(Downloader::ensureMandarinAssets(mandarin()), DownloadError);
    EXPECT_EQ(readText(mandarin() / "g2p/pinyin_phrases.bin"), "phrases");
    EXPECT_FALSE(fs::exists(mandarin() / "g2p/pinyin_single.bin"));

    answerEveryAttempt("ANE-ja/assets/sys.dic", answer.answer);
    EXPECT_THROW(Downloader::ensureJapaneseAssets(japanese(), [](auto&&, auto&&) {}),
                 DownloadError);
    EXPECT_FALSE(fs::exists(japanese() / "g2p/sys.dic"));
  }
}

// A lexicon kept by an earlier build (an error page, a cut or corrupted body) is checked before
// it is used and fetched again; a good one stays without a request.
TEST_F(KokoroAssetDownloadTest, ABadCachedLexiconIsRepaired) {
  const std::string lexicon = "{\"lower\":{\"hello\":\"h\"}}";
  serve("us_lexicon_cache.json", lexicon);
  for (const char* cached :
       {"<!DOCTYPE html><html>busy</html>", "", "{\"lower\":{\"hel", "\x01\x02 not json"}) {
    SCOPED_TRACE(cached);
    writeText(shared() / "us_lexicon_cache.json", cached);
    EXPECT_EQ(Downloader::ensureEnglishLexicon(models()), shared() / "us_lexicon_cache.json");
    EXPECT_EQ(readText(shared() / "us_lexicon_cache.json"), lexicon);
  }
  hub_.clearRequests();
  EXPECT_EQ(Downloader::ensureEnglishLexicon(models()), shared() / "us_lexicon_cache.json");
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(KokoroAssetDownloadTest, SharedFilesAreFetchedOnceIntoTheKokoroFolder) {
  serve("es_lexicon_cache.json", "{\"lower\":{}}");
  serve("us_lexicon_cache.json", "{\"lower\":{}}");
  const fs::path spanish = Downloader::ensureRepositoryFile("es_lexicon_cache.json", models());
  EXPECT_EQ(spanish, shared() / "es_lexicon_cache.json");
  EXPECT_EQ(Downloader::ensureEnglishLexicon(models()), shared() / "us_lexicon_cache.json");
  EXPECT_TRUE(logged("Downloaded es_lexicon_cache.json to " + spanish.string()));
  hub_.clearRequests();
  Downloader::ensureRepositoryFile("es_lexicon_cache.json", models());
  Downloader::ensureEnglishLexicon(models());
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(KokoroAssetDownloadTest, TheEnglishLexiconNeverThrows) {
  writeText(models() / "kokoro", "a file where the folder belongs");
  EXPECT_FALSE(Downloader::ensureEnglishLexicon(models()));
  bool warned = false;
  for (const auto& line : messages()) {
    warned |= line.starts_with("English lexicon cache unavailable (") &&
              line.ends_with(") \u2014 falling back to BART G2P only");
  }
  EXPECT_TRUE(warned);
}

TEST_F(KokoroAssetDownloadTest, SharedG2PAssetsComeFromTheG2POnlyDownload) {
  addCompiledModel(kKokoroRepo, "main", "G2PEncoder.mlmodelc");
  addCompiledModel(kKokoroRepo, "main", "G2PDecoder.mlmodelc");
  serve("g2p_vocab.json", "{}");
  Downloader::ensureSharedG2PAssets(models());
  EXPECT_TRUE(logged("Downloading shared kokoro G2P assets from HuggingFace..."));
  EXPECT_TRUE(fs::exists(shared() / "G2PDecoder.mlmodelc/model.onnx"));
  EXPECT_TRUE(fs::exists(shared() / "g2p_vocab.json"));

  const std::size_t before = messages().size();
  DownloadUtils::setOfflineMode(true);
  Downloader::ensureG2PAssets(models());
  EXPECT_EQ(messages().size(), before);
  fs::remove(shared() / "g2p_vocab.json");
  EXPECT_THROW(Downloader::ensureSharedG2PAssets(models()), DownloadError);
}

TEST_F(KokoroAssetDownloadTest, AnIncompleteMultilingualBundleIsFetchedAgain) {
  addCompiledModel(kKokoroRepo, "main", "MultilingualG2PDecoder.mlmodelc");
  for (const char* bundle :
       {"MultilingualG2PDecoder.mlmodelc", "MultilingualG2PEncoder.mlmodelc"}) {
    writeText(shared() / bundle / "coremldata.bin", "{}");
    writeText(shared() / bundle / "model.onnx", "onnx");
  }
  fs::remove(shared() / "MultilingualG2PDecoder.mlmodelc/model.onnx");
  Downloader::ensureMultilingualG2PModels(models());
  EXPECT_TRUE(logged("Downloading MultilingualG2PDecoder.mlmodelc from HuggingFace..."));
  EXPECT_FALSE(logged("Downloading MultilingualG2PEncoder.mlmodelc from HuggingFace..."));
  EXPECT_EQ(readText(shared() / "MultilingualG2PDecoder.mlmodelc/model.onnx"),
            "onnx bytes of MultilingualG2PDecoder.mlmodelc");
}

// Bundles from the hub are compiled ML Programs. Whole ones are found offline and online alike
// without a request; one that lacks a file loading reads is fetched again, and the analytics,
// which loading never reads, are not asked for.
TEST_F(KokoroAssetDownloadTest, MultilingualBundlesAsTheCompilerWritesThemAreFound) {
  const std::string decoder = "MultilingualG2PDecoder.mlmodelc";
  const std::string encoder = "MultilingualG2PEncoder.mlmodelc";
  for (const auto& [path, content] : testing::compilerPrintedModelFiles()) {
    serve(encoder + "/" + path, content);
  }
  const struct {
    const char* removed;
    bool fetched;
  } cases[] = {
      {nullptr, false},
      {"analytics/coremldata.bin", false},
      {"weights/weight.bin", true},
      {"model.mil", true},
      {"metadata.json", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.removed ? c.removed : "whole");
    testing::writeCompilerPrintedModel(shared() / decoder);
    testing::writeCompilerPrintedModel(shared() / encoder);
    if (c.removed) fs::remove(shared() / encoder / c.removed);
    const std::size_t requestsBefore = hub_.requests().size();

    DownloadUtils::setOfflineMode(true);
    if (c.fetched) {
      EXPECT_THROW(Downloader::ensureMultilingualG2PModels(models()), DownloadError);
    } else {
      EXPECT_NO_THROW(Downloader::ensureMultilingualG2PModels(models()));
    }
    DownloadUtils::setOfflineMode(false);
    Downloader::ensureMultilingualG2PModels(models());
    EXPECT_EQ(hub_.requests().size() > requestsBefore, c.fetched);
    if (c.removed) {
      EXPECT_EQ(fs::exists(shared() / encoder / c.removed), c.fetched);
    }
  }
  EXPECT_FALSE(logged("Downloading " + decoder + " from HuggingFace..."));
}

TEST_F(KokoroAssetDownloadTest, VoiceNamesKeepLettersNumbersAndUnderscores) {
  const struct {
    std::string given;
    std::string kept;
  } cases[] = {
      {"af_heart !", "af_heart"},
      {"../../etc/passwd", "etcpasswd"},
      {"\u0433\u043e\u043b\u043e\u0441_42", "\u0433\u043e\u043b\u043e\u0441_42"},
      {"\u58f0\u97f3\u2014\u2460", "\u58f0\u97f3\u2460"},
      {"?!.", ""},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(Downloader::sanitizedVoiceName(entry.given), entry.kept) << entry.given;
  }
}

TEST_F(KokoroAssetDownloadTest, AVoicePackIsFetchedInItsBinaryForm) {
  const std::string binary = countingVoicePack().binaryData();
  serve("ANE/af_heart.bin", binary);
  const fs::path file =
      Downloader::ensureVoicePack("af_heart !", english(), KokoroAneVariant::english);
  EXPECT_EQ(file, english() / "af_heart.bin");
  EXPECT_EQ(readText(file), binary);
  EXPECT_TRUE(logged("Downloaded voice pack 'af_heart' (510 KB)"));

  serve("ANE-zh/voices/zf_001.bin", binary);
  EXPECT_EQ(Downloader::ensureVoicePack("zf_001", mandarin(), KokoroAneVariant::mandarin),
            mandarin() / "voices/zf_001.bin");
}

TEST_F(KokoroAssetDownloadTest, AWrongSizedBinaryFallsBackToTheJSONForm) {
  const KokoroAneVoicePack pack = countingVoicePack();
  hub_.enqueue(target("ANE/ef_dora.bin"), TestHub::htmlPage(200));
  serve("voices/ef_dora.json", voicePackJSON(pack));
  const fs::path file =
      Downloader::ensureVoicePack("ef_dora", english(), KokoroAneVariant::spanish);
  EXPECT_EQ(readText(file), pack.binaryData());
}

TEST_F(KokoroAssetDownloadTest, AVoiceTheHubLacksIsNotFound) {
  const struct {
    KokoroAneVariant variant;
    fs::path folder;
    bool triesJSON;
  } cases[] = {
      {KokoroAneVariant::english, english(), true},
      {KokoroAneVariant::mandarin, mandarin(), false},
  };
  for (const auto& entry : cases) {
    hub_.clearRequests();
    try {
      Downloader::ensureVoicePack("nobody", entry.folder, entry.variant);
      FAIL() << "expected voiceNotFound";
    } catch (const KokoroAneError& error) {
      EXPECT_EQ(error.kind(), KokoroAneErrorKind::voiceNotFound);
    }
    // The JSON form is looked for in the hub's listing of "voices" only where one exists.
    EXPECT_EQ(hub_.requestsFor(TestHub::treeTarget(kKokoroRepo, "main", "voices")).size(),
              entry.triesJSON ? 1U : 0U);
  }
  try {
    Downloader::ensureVoicePack("?!", english(), KokoroAneVariant::english);
    FAIL() << "expected downloadFailed";
  } catch (const KokoroAneError& error) {
    EXPECT_EQ(error.kind(), KokoroAneErrorKind::downloadFailed);
    EXPECT_NE(std::string(error.what()).find("Invalid voice name: ?!"), std::string::npos);
  }
}

TEST_F(KokoroAssetDownloadTest, PresentMandarinDictionariesNeedNoRequest) {
  writeText(mandarin() / "g2p/pinyin_phrases.bin", "p");
  writeText(mandarin() / "g2p/pinyin_single.bin", "s");
  EXPECT_EQ(Downloader::ensureMandarinAssets(mandarin()), mandarin() / "g2p");
  EXPECT_TRUE(hub_.requests().empty());
  EXPECT_TRUE(messages().empty());
}

TEST_F(KokoroAssetDownloadTest, AMissingJiebaTableDisablesTheHmmAndKeepsTheOthers) {
  writeText(mandarin() / "g2p/jieba_hmm_start.bin", "start");
  serve("ANE-zh/assets/jieba_hmm_trans.bin", "trans");
  EXPECT_FALSE(Downloader::ensureJiebaHmmAssets(mandarin()));
  EXPECT_EQ(readText(mandarin() / "g2p/jieba_hmm_trans.bin"), "trans");
  bool warned = false;
  for (const auto& line : messages()) {
    warned |= line.starts_with("Jieba HMM asset 'jieba_hmm_emit.bin' unavailable (") &&
              line.ends_with("); HMM segmentation disabled.");
  }
  EXPECT_TRUE(warned);
  serve("ANE-zh/assets/jieba_hmm_emit.bin", "emit");
  EXPECT_EQ(Downloader::ensureJiebaHmmAssets(mandarin()), mandarin() / "g2p");
}

TEST_F(KokoroAssetDownloadTest, G2pwNeedsItsTextFilesAndItsBundle) {
  writeText(mandarin() / "g2pw/vocab.txt", "[PAD]");
  writeText(mandarin() / "g2pw/POLYPHONIC_CHARS.txt", "\u884c\tx");
  EXPECT_FALSE(Downloader::ensureG2pwAssets(mandarin()));
  EXPECT_TRUE(hub_.requests().empty());
  EXPECT_TRUE(logged("g2pW CoreML bundle missing at " +
                     (mandarin() / "g2pw/g2pw.mlmodelc").string() +
                     " \u2014 Mandarin G2P will run dict-only"));

  fs::remove(mandarin() / "g2pw/vocab.txt");
  writeText(mandarin() / "g2pw/g2pw.mlmodelc/coremldata.bin", "{}");
  EXPECT_FALSE(Downloader::ensureG2pwAssets(mandarin()));
  bool unavailable = false;
  for (const auto& line : messages()) {
    unavailable |= line.starts_with("g2pW asset 'vocab.txt' unavailable (") &&
                   line.ends_with(") \u2014 Mandarin G2P will run dict-only");
  }
  EXPECT_TRUE(unavailable);
  serve("ANE-zh/g2pw/vocab.txt", "[PAD]");
  EXPECT_EQ(Downloader::ensureG2pwAssets(mandarin()), mandarin() / "g2pw");
}

TEST_F(KokoroAssetDownloadTest, ARejectedJapaneseFileIsFetchedAgain) {
  for (const auto name : KokoroAneConstants::japaneseAssetFiles) {
    writeText(japanese() / "g2p" / std::string(name), "cached " + std::string(name));
  }
  writeText(japanese() / "g2p/ja_words.txt", "");
  serve("ANE-ja/assets/ja_words.txt", "\u65e5\u672c\n");
  const auto notEmpty = [](const std::string& name, const fs::path& file) {
    if (fs::file_size(file) == 0) throw std::runtime_error("asset " + name + " is empty");
  };
  EXPECT_EQ(Downloader::ensureJapaneseAssets(japanese(), notEmpty), japanese() / "g2p");
  EXPECT_EQ(readText(japanese() / "g2p/ja_words.txt"), "\u65e5\u672c\n");
  EXPECT_EQ(readText(japanese() / "g2p/sys.dic"), "cached sys.dic");
  EXPECT_TRUE(logged("Cached ANE-ja/assets/ja_words.txt at " +
                     (japanese() / "g2p/ja_words.txt").string() +
                     " is unusable (empty file); fetching it again"));
  EXPECT_EQ(hub_.requestsFor(target("ANE-ja/assets/ja_words.txt")).size(), 1U);
  EXPECT_EQ(hub_.requestsFor(target("ANE-ja/assets/sys.dic")).size(), 0U);
}

}  // namespace
}  // namespace corvane::kokoro_ane_asset_download_test
