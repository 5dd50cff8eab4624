#include "engine/tts/pockettts/seeded_rng.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace seeded_rng_test {

// SplitMix64's published first outputs (seeds 0 and 1234567) and draws of the reference
// xoshiro256** printed by tools/engine/pockettts/seeded_rng_reference.py.
struct Reference {
  std::uint64_t seed;
  std::array<std::uint64_t, 4> splitMix;
  std::vector<std::uint64_t> draws;
};

TEST(SeededRNGTest, MatchesTheReferenceGenerators) {
  const Reference references[] = {
      {0,
       {16294208416658607535ULL, 7960286522194355700ULL, 487617019471545679ULL,
        17909611376780542444ULL},
       {11091344671253066420ULL, 13793997310169335082ULL, 1900383378846508768ULL,
        7684712102626143532ULL, 13521403990117723737ULL}},
      {1234567,
       {6457827717110365317ULL, 3203168211198807973ULL, 9817491932198370423ULL,
        4593380528125082431ULL},
       {3504822795582309479ULL, 1819558768956484042ULL, 1250851346055027673ULL,
        16940231675099994102ULL, 11585879347611423030ULL}},
      {UINT64_MAX,
       {16490336266968443936ULL, 16834447057089888969ULL, 4048727598324417001ULL,
        7862637804313477842ULL},
       {10328197420357168392ULL, 14156678507024973869ULL, 9357971779955476126ULL,
        13791585006304312367ULL, 10463432026814718762ULL}},
  };
  for (const auto& reference : references) {
    SeededRNG generator(reference.seed);
    EXPECT_EQ(generator.state(), reference.splitMix) << reference.seed;
    for (const auto expected : reference.draws) EXPECT_EQ(generator.next(), expected);
  }
}

TEST(SeededRNGTest, CopiesContinueIndependently) {
  SeededRNG first(42);
  first.next();
  SeededRNG second = first;
  const auto drawn = first.next();
  EXPECT_EQ(second.next(), drawn);
  EXPECT_EQ(SeededRNG(42).next(), SeededRNG(42).next());
}

}  // namespace seeded_rng_test
}  // namespace corvane
