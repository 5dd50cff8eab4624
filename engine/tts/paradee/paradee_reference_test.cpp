#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tts/paradee/paradee_noise.h"
#include "engine/tts/paradee/paradee_synthesizer.h"
#include "engine/tts/paradee/testing/paradee_test_repository.h"

namespace corvane {
namespace paradee_reference_test {

// The ';'-separated fields of each line of a reference file.
std::vector<std::vector<std::string>> referenceLines(const std::string& name) {
  std::ifstream file(paradee_testing::tinyModels() / "reference" / name);
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(file, line);) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, ';');) fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

template <typename Number>
std::vector<Number> numbersOf(const std::string& text) {
  std::vector<Number> values;
  const char* cursor = text.data();
  const char* end = text.data() + text.size();
  while (cursor < end) {
    if (*cursor == ' ') {
      ++cursor;
      continue;
    }
    Number value{};
    const auto result = std::from_chars(cursor, end, value);
    if (result.ec != std::errc()) break;
    values.push_back(value);
    cursor = result.ptr;
  }
  return values;
}

TEST(ParadeeReferenceTest, ColumnsExpandAsNumpyRepeatsThem) {
  const auto lines = referenceLines("expand.txt");
  ASSERT_FALSE(lines.empty());
  for (const auto& fields : lines) {
    ASSERT_EQ(fields.size(), 4u);
    const auto rows = numbersOf<std::int64_t>(fields[0]).at(0);
    const auto matrix = numbersOf<float>(fields[1]);
    const auto durations = numbersOf<std::int64_t>(fields[2]);
    const auto expected = numbersOf<float>(fields[3]);
    SCOPED_TRACE(fields[2]);
    std::vector<float> expanded(expected.size(), std::nanf(""));
    ParadeeSynthesizer::expandColumns(matrix, rows, durations, expanded);
    EXPECT_EQ(expanded, expected);
  }
}

TEST(ParadeeReferenceTest, NoiseMatchesTheReferenceDrawsInFloatArithmetic) {
  const auto lines = referenceLines("noise.txt");
  ASSERT_FALSE(lines.empty());
  for (const auto& fields : lines) {
    ASSERT_EQ(fields.size(), 2u);
    const auto header = numbersOf<std::uint64_t>(fields[0]);
    const auto expected = numbersOf<float>(fields[1]);
    ASSERT_EQ(header.size(), 2u);
    ASSERT_EQ(expected.size(), header[1]);
    SCOPED_TRACE(header[0]);
    std::vector<float> noise(expected.size());
    ParadeeNoise::fill(header[0], noise);
    for (std::size_t index = 0; index < noise.size(); ++index) {
      // Both sides take the same draws; the float logarithm and sines may differ in the last
      // bit between the two libraries.
      ASSERT_NEAR(noise[index], expected[index], 2e-6F * std::max(1.0F, std::fabs(expected[index])))
          << index;
    }
  }
}

}  // namespace paradee_reference_test
}  // namespace corvane
