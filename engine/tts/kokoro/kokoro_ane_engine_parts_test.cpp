#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_multi_array.h"
#include "engine/tts/kokoro/kokoro_ane_synthesis_result.h"
#include "engine/tts/kokoro/kokoro_ane_voice_pack.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace kokoro_ane_engine_parts_test {

namespace A = KokoroAneMultiArray;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

TEST(KokoroAneResultTest, ChunksJoinAndTimingsSum) {
  EXPECT_EQ(KokoroAneSynthesisResult::concatenate({}).sampleRate, 24000);
  KokoroAneSynthesisResult first;
  first.samples = std::vector<float>(48000, 0.1F);
  first.encoderTokens = 4;
  first.acousticFrames = 10;
  first.inputIds = {0, 5, 6, 0};
  first.timings.albert = 2;
  first.usedFastVocoder = true;
  KokoroAneSynthesisResult second = first;
  second.usedFastVocoder = false;
  second.timings.generator = 3;
  const std::vector<KokoroAneSynthesisResult> chunks{first, second};
  const auto joined = KokoroAneSynthesisResult::concatenate(chunks);
  EXPECT_EQ(joined.samples.size(), 96000u);
  EXPECT_EQ(joined.encoderTokens, 8);
  EXPECT_EQ(joined.inputIds.size(), 8u);
  EXPECT_FALSE(joined.usedFastVocoder);
  EXPECT_DOUBLE_EQ(joined.timings.total(), 7.0);
  EXPECT_DOUBLE_EQ(first.duration(), 2.0);
  EXPECT_EQ(KokoroAneStageTimings{}.total(), 0.0);
  EXPECT_EQ(KokoroAneStages::modelFileName(KokoroAneStage::prosody), "KokoroProsody_v2.mlmodelc");
  EXPECT_EQ(KokoroAneStages::rawValue(KokoroAneStage::postAlbert), "postAlbert");
}

class KokoroAneVoicePackTest : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& bytes) {
    const auto file = folder_ / "af_heart.bin";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return file;
  }
  std::string failureOf(const std::filesystem::path& file) {
    try {
      KokoroAneVoicePack::load(file);
    } catch (const KokoroAneError& error) {
      return error.what();
    }
    return "loaded";
  }
  platform::testing::TemporaryFolder folder_;
};

TEST_F(KokoroAneVoicePackTest, TheBinaryFormRoundTripsAndWrongSizesAreNamed) {
  std::vector<float> values(130560);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) * 0.5F;
  const KokoroAneVoicePack pack(values);
  const auto loaded = KokoroAneVoicePack::load(write(pack.binaryData()));
  EXPECT_EQ(loaded.storage(), values);
  const std::string prefix = "KokoroAne voice pack is invalid: ";
  EXPECT_EQ(failureOf(write(std::string(522236, '\0'))),
            prefix + "expected 130560 fp32 elements, got 130559");
  EXPECT_EQ(failureOf(write(std::string(522241, '\0'))),
            prefix + "file size 522241 is not a multiple of sizeof(Float)=4");
  EXPECT_EQ(failureOf(write("")), prefix + "expected 130560 fp32 elements, got 0");
  EXPECT_EQ(failureOf(folder_ / "missing.bin"),
            "KokoroAne voice pack not found at " + (folder_ / "missing.bin").string() + ".");
}

TEST_F(KokoroAneVoicePackTest, RowsAreChosenByPhonemeCountAndSplitInHalves) {
  std::vector<float> values(130560);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
  const KokoroAneVoicePack pack(values);
  const std::vector<std::pair<std::int64_t, std::size_t>> rows{{0, 0}, {1, 0},     {-5, 0},
                                                               {2, 1}, {510, 509}, {10000, 509}};
  for (const auto& [count, row] : rows) {
    const auto styles = pack.styles(count);
    EXPECT_EQ(styles.styleS.front(), static_cast<float>(row * 256 + 128)) << count;
    EXPECT_EQ(styles.styleTimbre.front(), static_cast<float>(row * 256)) << count;
    EXPECT_EQ(styles.styleS.size(), 128u);
  }
}

TEST_F(KokoroAneVoicePackTest, TheJsonFormNamesItsFirstBadRow) {
  const auto row = [](std::size_t count) {
    std::string numbers = "[";
    for (std::size_t i = 0; i < count; ++i) numbers += (i ? ",1" : "1");
    return numbers + "]";
  };
  std::string good = "{\"0\":[1],\"511\":[2]";
  for (int k = 1; k <= 510; ++k) good += ",\"" + std::to_string(k) + "\":" + row(256);
  EXPECT_EQ(KokoroAneVoicePack::parseJSON(good + "}").storage().size(), 130560u);
  std::string bad = "{";
  for (int k = 1; k <= 510; ++k)
    bad += (k > 1 ? "," : "") +
           ("\"" + std::to_string(k) + "\":" + row(k == 37 || k == 40 ? 255 : 256));
  const std::string prefix = "KokoroAne voice pack is invalid: ";
  const std::vector<std::pair<std::string, std::string>> cases{
      {bad + "}", "JSON voice pack row 37 missing or not 256 numbers"},
      {"[1]", "JSON voice pack is not an object"},
      {"{}", "JSON voice pack row 1 missing or not 256 numbers"},
  };
  for (const auto& [json, message] : cases) {
    try {
      KokoroAneVoicePack::parseJSON(json);
      ADD_FAILURE() << message;
    } catch (const KokoroAneError& error) {
      EXPECT_EQ(std::string(error.what()), prefix + message);
    }
  }
  for (const auto& [name, invalid] :
       std::vector<std::pair<std::string, bool>>{{"af_heart", false},
                                                 {"zf_001", false},
                                                 {"", false},
                                                 {"AF_heart", true},
                                                 {"af-heart", true},
                                                 {"af heart", true},
                                                 {"caf\u00e9", true}}) {
    EXPECT_EQ(KokoroAneVoice::isInvalidVoiceName(name), invalid) << name;
  }
}

TEST(KokoroAneMultiArrayTest, AlignedArraysAreDenseZeroedAndRoundTrip) {
  const std::vector<std::int64_t> ids{1, 5};
  const auto tokens = A::makeInt32(ids, std::vector<std::int32_t>{7, 8, 9, 10, 11});
  EXPECT_EQ(tokens->strides(), (std::vector<std::int64_t>{5, 1}));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(tokens->dataPointer()) % 64, 0u);
  EXPECT_TRUE(A::isContiguous(*tokens));
  const std::vector<std::int64_t> cube{2, 3, 4};
  const auto zeros = A::makeAligned(cube, MLMultiArrayDataType::float16);
  EXPECT_EQ(zeros->strides(), (std::vector<std::int64_t>{12, 4, 1}));
  EXPECT_EQ(A::floats(*zeros), std::vector<float>(24, 0.0F));
  const std::vector<std::int64_t> pair{2};
  EXPECT_EQ(A::floats(*A::makeFloat16(pair, std::vector<float>{1.5F, -2.0F})),
            (std::vector<float>{1.5F, -2.0F}));
  EXPECT_EQ(A::floats(*A::makeInt32(std::vector<std::int64_t>{1}, std::vector<std::int32_t>{3})),
            std::vector<float>{3.0F});
  EXPECT_THROW(A::makeFloat32(pair, std::vector<float>{1.0F}), std::invalid_argument);
  const auto plain =
      A::convertToFloat32Plain(pair, *A::makeFloat16Plain(pair, std::vector<float>{0.25F, 4.0F}));
  EXPECT_EQ(A::floatsPlain(*plain), (std::vector<float>{0.25F, 4.0F}));
}

TEST(KokoroAneMultiArrayTest, AnEmptyShapeHoldsExactlyOneValue) {
  const std::vector<std::int64_t> scalar;
  for (const auto type : {MLMultiArrayDataType::float16, MLMultiArrayDataType::float32,
                          MLMultiArrayDataType::int32, MLMultiArrayDataType::float64}) {
    const auto zero = A::makeAligned(scalar, type);
    EXPECT_TRUE(zero->shape().empty());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(zero->dataPointer()) % 64, 0u);
    EXPECT_EQ(A::floats(*zero), std::vector<float>{0.0F});
  }
  EXPECT_EQ(A::floats(*A::makeFloat32(scalar, std::vector<float>{2.5F})), std::vector<float>{2.5F});
  EXPECT_EQ(A::floats(*A::makeFloat16(scalar, std::vector<float>{-1.5F})),
            std::vector<float>{-1.5F});
  EXPECT_EQ(
      A::floats(*A::convertToFloat16(scalar, *A::makeInt32(scalar, std::vector<std::int32_t>{9}))),
      std::vector<float>{9.0F});
  EXPECT_EQ(A::floatsPlain(*A::makeFloat32Plain(scalar, std::vector<float>{4.0F})),
            std::vector<float>{4.0F});
  EXPECT_THROW(A::makeFloat32(scalar, std::vector<float>{}), std::invalid_argument);
  EXPECT_THROW(A::makeFloat32(scalar, std::vector<float>{1.0F, 2.0F}), std::invalid_argument);
}

TEST(KokoroAneMultiArrayTest, PaddedLayoutsAreCopiedElementByElement) {
  // Shape [2, 3] over rows of 4: not contiguous; a size-1 dimension never matters.
  std::vector<std::uint16_t> storage(8, 0);
  const auto padded =
      MLMultiArray::create(storage.data(), {2, 3}, MLMultiArrayDataType::float16, {4, 1}, {});
  for (std::int64_t i = 0; i < 6; ++i) padded->setValue(i, static_cast<double>(i));
  EXPECT_FALSE(A::isContiguous(*padded));
  const std::vector<std::int64_t> shape{2, 3};
  const auto dense = A::convertToFloat16(shape, *padded);
  EXPECT_TRUE(A::isContiguous(*dense));
  EXPECT_EQ(A::floats(*dense), (std::vector<float>{0, 1, 2, 3, 4, 5}));
  std::vector<float> row(128, 1.0F);
  const auto wide =
      MLMultiArray::create(row.data(), {1, 128}, MLMultiArrayDataType::float32, {1, 1}, {});
  EXPECT_TRUE(A::isContiguous(*wide));
}

}  // namespace kokoro_ane_engine_parts_test
}  // namespace corvane
