#include "engine/tts/pockettts/pocket_tts_voice_pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "engine/tts/pockettts/pocket_tts_constants_loader.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::PocketTtsConstantsLoader {
namespace pocket_tts_voice_pack_test {

// A safetensors file: the 8-byte length, the header text and the data as given.
std::string safetensors(const std::string& header, const std::string& data) {
  std::string bytes(8, '\0');
  std::uint64_t length = header.size();
  for (int index = 0; index < 8; ++index) {
    bytes[static_cast<std::size_t>(index)] = static_cast<char>((length >> (8 * index)) & 0xFF);
  }
  return bytes + header + data;
}

std::string layerEntries(int layer, std::int64_t seq, std::int64_t dataStart) {
  const std::int64_t cacheBytes = 2 * seq * 1024 * 4;
  const std::string index = std::to_string(layer);
  return "\"transformer.layers." + index + ".self_attn/cache\":{\"dtype\":\"F32\",\"shape\":[2,1," +
         std::to_string(seq) + ",16,64],\"data_offsets\":[" + std::to_string(dataStart) + "," +
         std::to_string(dataStart + cacheBytes) + "]},\"transformer.layers." + index +
         ".self_attn/offset\":{\"dtype\":\"I64\",\"shape\":[1],\"data_offsets\":[" +
         std::to_string(dataStart + cacheBytes) + "," + std::to_string(dataStart + cacheBytes + 8) +
         "]}";
}

// A pack of `layers` layers of `seq` positions; layer l's values are l + 0.5 and its offset
// firstOffset + l.
std::string voicePack(int layers, std::int64_t seq, std::int64_t firstOffset = 10) {
  std::string header = "{\"__metadata__\":{\"format\":\"pt\"},\"other\":7";
  std::string data;
  for (int layer = 0; layer < layers; ++layer) {
    header += "," + layerEntries(layer, seq, static_cast<std::int64_t>(data.size()));
    const std::vector<float> values(static_cast<std::size_t>(2 * seq * 1024), layer + 0.5F);
    data.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
    const std::int64_t offset = firstOffset + layer;
    data.append(reinterpret_cast<const char*>(&offset), sizeof offset);
  }
  return safetensors(header + "}", data);
}

class VoiceFolder {
 public:
  VoiceFolder() { std::filesystem::create_directories(folder_ / "constants_bin"); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(folder_ / "constants_bin" / name, std::ios::binary) << bytes;
  }
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  platform::testing::TemporaryFolder folder_;
};

TEST(PocketTtsVoicePackTest, LoadsLayersWithTheirOffsets) {
  VoiceFolder folder;
  folder.write("emily.safetensors", voicePack(2, 3));
  folder.write("emily2.safetensors", voicePack(1, 1));
  const auto voice = loadVoice("../emily", folder.path());
  EXPECT_TRUE(voice.audioPrompt.empty());
  EXPECT_EQ(voice.promptLength, 0);
  ASSERT_TRUE(voice.cacheSnapshot.has_value());
  EXPECT_EQ(voice.cacheSnapshot->cacheSeqLen, 3);
  ASSERT_EQ(voice.cacheSnapshot->layers.size(), 2U);
  EXPECT_EQ(voice.cacheSnapshot->layers[1].cache.size(), 2U * 3 * 1024);
  EXPECT_EQ(voice.cacheSnapshot->layers[1].cache.back(), 1.5F);
  EXPECT_EQ(voice.cacheSnapshot->layers[1].offset, 11);
  EXPECT_EQ(loadVoice("emily-2", folder.path()).cacheSnapshot->layers.size(), 1U);
  try {
    loadVoice("--", folder.path());
    FAIL() << "no error";
  } catch (const LoadError& error) {
    EXPECT_EQ(error.kind, LoadErrorKind::fileNotFound);
    EXPECT_STREQ(error.what(), "invalid voice name: --");
  }
  EXPECT_THROW(loadVoice("nobody", folder.path()), LoadError);
}

TEST(PocketTtsVoicePackTest, BrokenPacksAreRefused) {
  struct Case {
    std::string bytes;
    LoadErrorKind kind;
    std::string text;
  };
  const std::string cache0 = layerEntries(0, 1, 0);
  const std::string onlyCache1 =
      "\"transformer.layers.1.self_attn/cache\":{\"dtype\":\"F32\",\"shape\":[2,1,1,16,64],"
      "\"data_offsets\":[0,8192]}";
  const std::string data(8200, '\0');
  const std::vector<Case> cases{
      {std::string(7, '\0'), LoadErrorKind::invalidSize, "v.safetensors: too small"},
      {safetensors("", ""), LoadErrorKind::malformed, "v.safetensors: header JSON parse failed: "},
      {safetensors("[1]", ""), LoadErrorKind::malformed,
       "v.safetensors: header is not a JSON object"},
      {safetensors("{\"a\":{\"dtype\":\"F32\",\"shape\":[\"x\"],\"data_offsets\":[0,0]}}", ""),
       LoadErrorKind::malformed, "v.safetensors: bad shape for 'a'"},
      {safetensors("{\"a\":{\"dtype\":\"F32\",\"shape\":[1],\"data_offsets\":[10,4]}}", data),
       LoadErrorKind::invalidSize, "v.safetensors: negative span for 'a'"},
      {safetensors("{\"a\":{\"dtype\":\"F32\",\"shape\":[1],\"data_offsets\":[0,9000]}}", data),
       LoadErrorKind::invalidSize, "v.safetensors: tensor 'a' overflows file"},
      {safetensors("{\"x\":1}", ""), LoadErrorKind::invalidSize,
       "v.safetensors: no transformer.layers.*.self_attn/cache entries"},
      {safetensors("{" + cache0 + "," + onlyCache1 + "}", data), LoadErrorKind::malformed,
       "v.safetensors: cache/offset layer indices differ (caches: [0, 1], offsets: [0])"},
      {safetensors("{" + cache0 + "," + layerEntries(2, 0, 0) + "}", data),
       LoadErrorKind::invalidSize, "v.safetensors: layer indices not contiguous (gap at 1)"},
      // A position before the cache's start, in any layer.
      {voicePack(2, 1, -1), LoadErrorKind::malformed,
       "v.safetensors: layer 0 offset -1 is negative"},
  };
  for (const auto& item : cases) {
    VoiceFolder folder;
    folder.write("v.safetensors", item.bytes);
    try {
      loadVoice("v", folder.path());
      ADD_FAILURE() << "no error for " << item.text;
    } catch (const LoadError& error) {
      EXPECT_EQ(error.kind, item.kind) << item.text;
      EXPECT_TRUE(std::string(error.what()).starts_with(item.text)) << error.what();
    }
  }
}

TEST(PocketTtsVoicePackTest, OffsetsNoFileCanHoldAreRefused) {
  const std::string data(8200, '\0');
  const std::string offset8 =
      "\"transformer.layers.0.self_attn/offset\":{\"dtype\":\"I64\","
      "\"shape\":[1],\"data_offsets\":[8192,8196]}";
  const std::string cache =
      "\"transformer.layers.0.self_attn/cache\":{\"dtype\":\"F32\",\"shape\":[2,1,1,16,64],"
      "\"data_offsets\":[0,8192]}";
  const std::string cases[] = {
      // Offsets beyond the signed 64-bit range, and begin + header length past it.
      safetensors("{\"a\":{\"dtype\":\"F32\",\"shape\":[1],\"data_offsets\":[0,1e30]}}", data),
      safetensors("{\"a\":{\"dtype\":\"F32\",\"shape\":[1],"
                  "\"data_offsets\":[9223372036854775800,9223372036854775807]}}",
                  data),
      safetensors("{\"a\":{\"dtype\":\"F32\",\"shape\":[1],\"data_offsets\":[-16,0]}}", data),
      // An offset span of 4 bytes at the very end of the file: 8 bytes would be read.
      safetensors("{" + cache + "," + offset8 + "}", std::string(8196, '\0')),
  };
  for (const auto& bytes : cases) {
    VoiceFolder folder;
    folder.write("v.safetensors", bytes);
    try {
      loadVoice("v", folder.path());
      ADD_FAILURE() << "no error";
    } catch (const PocketTTSError& error) {
      EXPECT_EQ(error.kind(), PocketTTSErrorKind::processingFailed);
    }
  }
}

}  // namespace pocket_tts_voice_pack_test
}  // namespace corvane::PocketTtsConstantsLoader
