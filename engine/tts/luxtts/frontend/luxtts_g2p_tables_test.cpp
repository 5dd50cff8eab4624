#include "engine/tts/luxtts/frontend/luxtts_g2p_tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "engine/foundation/resource_bundle.h"
#include "engine/tts/luxtts/frontend/luxtts_g2p.h"
#include "engine/tts/luxtts/frontend/testing/luxtts_g2p_fixture.h"
#include "engine/tts/luxtts/luxtts_error.h"
#include "platform/json/json.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace luxtts_g2p_tables_test {

namespace R = LuxTtsG2pResources;

constexpr std::string_view minimalAux =
    R"({"phrases": {}, "homographs": {}, "flag_sets": {}, "letters": {}})";

LuxTtsG2pTables lexicon(std::string_view text) {
  LuxTtsG2pTables tables;
  R::parseLexicon(std::string(text), tables);
  return tables;
}

TEST(LuxTtsG2pTablesTest, ReadsLexiconColumns) {
  const LuxTtsG2pTables tables = lexicon(
      "cat\tkˈæt\nnofinal\t\tfˈaɪnəl\nfull\tm\tf\tu\tv\tp\ts\tr\textra\n"
      "lonely\ncat\tkˈæt2\n\n");
  ASSERT_EQ(tables.entries.size(), 3U);
  const std::nullopt_t none = std::nullopt;
  EXPECT_EQ(tables.entries.at("cat"),
            (LuxTtsLexiconRow{"kˈæt2", none, none, none, none, none, none}));
  EXPECT_EQ(tables.entries.at("nofinal"),
            (LuxTtsLexiconRow{"", "fˈaɪnəl", none, none, none, none, none}));
  EXPECT_EQ(tables.entries.at("full"), (LuxTtsLexiconRow{"m", "f", "u", "v", "p", "s", "r"}));
  for (const std::string_view missing : {"", "ca", "cats", "lonely", "zzz"}) {
    EXPECT_EQ(tables.entries.find(missing), nullptr) << missing;
  }
}

// A lexicon saved with CR LF line ends collapsed into one entry; each CR LF now ends a line, while
// a lone CR stays data.
TEST(LuxTtsG2pTablesTest, CrLfLineEndsSplitLines) {
  const LuxTtsG2pTables tables = lexicon("cat\tkˈæt\r\ndog\tdˈɔːɡ\r\nodd\ta\rb\n");
  ASSERT_EQ(tables.entries.size(), 3U);
  EXPECT_EQ(tables.entries.at("cat").mid, "kˈæt");
  EXPECT_EQ(tables.entries.at("dog").mid, "dˈɔːɡ");
  EXPECT_EQ(tables.entries.at("odd").mid, "a\rb");
}

TEST(LuxTtsG2pTablesTest, ReadsTheAuxiliaryDocument) {
  LuxTtsG2pTables tables;
  R::parseAux(R"({"phrases": {"new york city": {"mid": "a", "r": "b", "final": 3,
                                "flags": ["$atend", "other"]},
                              "of  course": {"start": "c"}},
                  "homographs": {"read": {"past": "ɹˈɛd"}},
                  "flag_sets": {"pause": ["and"], "brk": ["but", "and"], "abbrev": ["nasa"],
                                "unknown": []},
                  "letters": {"a": "ˈeɪ"}, "extra": 1})",
              tables);
  EXPECT_EQ(tables.maxPhraseLength, 3);
  const LuxTtsPhraseEntry& city = tables.phrases.at("new york city");
  EXPECT_EQ(city.mid, "a");
  EXPECT_EQ(city.rvar, "b");
  EXPECT_FALSE(city.final.has_value());
  EXPECT_TRUE(city.atEndOnly);
  EXPECT_THAT(tables.phrases.at("of  course").flagWords, ::testing::ElementsAre("of", "course"));
  EXPECT_EQ(tables.homographs.at("read").at("past"), "ɹˈɛd");
  EXPECT_EQ(tables.pauseWords, (std::unordered_set<std::string>{"and", "but"}));
  EXPECT_EQ(tables.allcapsWords, (std::unordered_set<std::string>{"nasa"}));
  EXPECT_TRUE(tables.verbextend.empty());
  EXPECT_EQ(tables.letters.at("a"), "ˈeɪ");

  LuxTtsG2pTables empty;
  R::parseAux(minimalAux, empty);
  EXPECT_EQ(empty.maxPhraseLength, 1);
}

TEST(LuxTtsG2pTablesTest, RefusesAuxiliaryDocumentsOfAnotherShape) {
  const char* documents[] = {
      R"([])",
      R"({"homographs": {}, "flag_sets": {}, "letters": {}})",
      R"({"phrases": {}, "homographs": {}, "letters": {}})",
      R"({"phrases": {"a b": "ab"}, "homographs": {}, "flag_sets": {}, "letters": {}})",
      R"({"phrases": {}, "homographs": {"a": {"verb": 1}}, "flag_sets": {}, "letters": {}})",
      R"({"phrases": {}, "homographs": {}, "flag_sets": {"verbf": "to"}, "letters": {}})",
      R"({"phrases": {}, "homographs": {}, "flag_sets": {}, "letters": {"a": 1}})",
  };
  for (const char* document : documents) {
    LuxTtsG2pTables tables;
    try {
      R::parseAux(document, tables);
      ADD_FAILURE() << document;
    } catch (const LuxTtsError& error) {
      EXPECT_STREQ(error.what(), "LuxTTS tokenizer failure: malformed G2P aux JSON") << document;
    }
  }
  LuxTtsG2pTables tables;
  EXPECT_THROW(R::parseAux("{not json", tables), platform::json::JsonError);
}

TEST(LuxTtsG2pTablesTest, InflatesRawDeflateAndRefusesOtherStreams) {
  EXPECT_EQ(R::inflateLexicon(luxtts_g2p_fixture::rawDeflate("a\tb\n")), "a\tb\n");
  const std::string whole = luxtts_g2p_fixture::rawDeflate(std::string(100000, 'x'));
  EXPECT_EQ(R::inflateLexicon(whole).size(), 100000U);
  for (const std::string& broken :
       {whole.substr(0, whole.size() / 2), std::string("\xff\xff\xff")}) {
    try {
      R::inflateLexicon(broken);
      ADD_FAILURE();
    } catch (const LuxTtsError& error) {
      EXPECT_THAT(error.what(), ::testing::HasSubstr("cannot decompress lexicon: "));
    }
  }
}

// With no resource bundle the process used to stop; the converter now fails with its own error.
TEST(LuxTtsG2pTablesTest, MissingBundleOrResourceIsTheConvertersError) {
  // Nothing beside this test program holds the bundle: the process's own search finds none.
  try {
    LuxTtsG2p g2p;
    ADD_FAILURE();
  } catch (const LuxTtsError& error) {
    EXPECT_STREQ(error.what(), "LuxTTS tokenizer failure: bundled G2P resources missing");
  }
  platform::testing::TemporaryFolder folder;
  const std::vector<std::filesystem::path> noBundle{folder.path()};
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      LuxTtsG2p g2p(noBundle);
      ADD_FAILURE();
    } catch (const LuxTtsError& error) {
      EXPECT_EQ(error.kind(), LuxTtsErrorKind::tokenizerFailed);
      EXPECT_STREQ(error.what(), "LuxTTS tokenizer failure: bundled G2P resources missing");
    }
    // Second round: the bundle is there but holds only the lexicon.
    std::filesystem::create_directories(folder / "Corvane_Corvane.bundle");
    std::ofstream(folder / "Corvane_Corvane.bundle" / "luxtts_en_us_lexicon.tsv.zz")
        << luxtts_g2p_fixture::rawDeflate("a\tb\n");
  }
  std::ofstream(folder / "Corvane_Corvane.bundle" / "luxtts_en_us_g2p_aux.json") << minimalAux;
  EXPECT_EQ(LuxTtsG2p(noBundle).tables().entries.at("a").mid, "b");
}

// Shortest forms only, no surrogates, nothing past U+10FFFF, nothing cut short; long ASCII runs
// around a fault must not hide it.
TEST(LuxTtsG2pTablesTest, RefusesALexiconThatIsNotUtf8) {
  const std::string ascii = "abcdefghijklmnopqrstuvwx";
  const struct {
    std::string pronunciation;
    bool valid;
  } cases[] = {
      {"b", true},
      {"h\xc9\x99l\xcb\x88o\xca\x8a", true},                     // h\u0259l\u02c8o\u028a
      {"\xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf", true},  // U+20AC, U+1F600, U+10FFFF
      {ascii + "\xed\x9f\xbf" + ascii, true},  // U+D7FF, just below the surrogates
      {"\xff", false},
      {ascii + "\x80" + ascii, false},  // a lone continuation byte
      {"\xc0\x80", false},              // overlong NUL
      {"\xc1\xbf", false},
      {"\xe0\x80\x80", false},
      {"\xe0\x9f\xbf", false},
      {"\xf0\x8f\xbf\xbf", false},
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xe2\x82", false},  // cut short at the end
      {"\xe2\x82" + ascii, false},
      {"\xe2(\xac", false},
  };
  for (const auto& c : cases) {
    platform::testing::TemporaryFolder folder;
    const std::vector<std::filesystem::path> candidates{
        luxtts_g2p_fixture::writeBundle(folder.path(), "a\t" + c.pronunciation, minimalAux)};
    try {
      const LuxTtsG2p g2p(candidates);
      EXPECT_TRUE(c.valid) << c.pronunciation;
      EXPECT_EQ(g2p.tables().entries.at("a").mid, c.pronunciation);
    } catch (const LuxTtsError& error) {
      EXPECT_FALSE(c.valid) << c.pronunciation;
      EXPECT_STREQ(error.what(), "LuxTTS tokenizer failure: lexicon is not UTF-8");
    }
  }
}

// The resources generated from the dictionary (tools/engine/luxtts) load and read plain text.
TEST(LuxTtsG2pTablesTest, GeneratedResourcesLoad) {
  platform::testing::TemporaryFolder folder;
  std::filesystem::create_directory_symlink(LUXTTS_ENGINE_RESOURCES,
                                            folder / "Corvane_Corvane.bundle");
  const std::vector<std::filesystem::path> candidates{folder.path()};
  const LuxTtsG2p g2p(candidates);
  EXPECT_GT(g2p.tables().entries.size(), 100000U);
  EXPECT_EQ(g2p.tables().letters.size(), 26U);
  EXPECT_EQ(g2p.phonemize("Hello, world."), "həlˈoʊ, wˈɜːld.");
}

}  // namespace luxtts_g2p_tables_test
}  // namespace corvane
