#include "app/ui/visualizer/visualizer_uniforms.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/ui/visualizer/visualizer_engine.h"

namespace sayl {
namespace visualizer_uniforms_test {

// An engine that heard eight syllables in quick succession, the most the shaders must hold.
VisualizerEngine engineAfterEightSyllables() {
  VisualizerEngine engine{11};
  double date = 500;
  std::uint64_t sequence = 0;
  const float loud = static_cast<float>(std::pow(10.0, -25 / 20.0));
  for (int syllable = 0; syllable < 8; ++syllable) {
    engine.advance(date, loud, loud, 0.8f, 0, ++sequence);
    date += 0.025;
    engine.advance(date, 0, 0, 0, 0, ++sequence);
    for (double passed = 0; passed < 0.15; passed += 0.025) {
      date += 0.025;
      engine.advance(date, 0, 0, 0, 0, sequence);
    }
  }
  return engine;
}

TEST(VisualizerUniforms, EveryOnsetOfTheFullestListFitsTheShadersVectors) {
  const VisualizerEngine engine = engineAfterEightSyllables();
  ASSERT_EQ(engine.onsets().size(), 8u);
  const VisualizerUniforms ember = visualizerUniforms(engine, VisualizerStyle::ember, false);
  ASSERT_EQ(ember.onsets.size(), 2u + 8 * 4);
  const auto packed = ember.packedOnsets();
  EXPECT_TRUE(std::equal(ember.onsets.begin(), ember.onsets.end(), packed.begin()));
  EXPECT_EQ(packed.back(), 0) << "the room left over is zero";
  EXPECT_EQ(ember.time, static_cast<float>(engine.t()));
  EXPECT_EQ(ember.level, engine.smoothDrive());
  EXPECT_TRUE(visualizerUniforms(engine, VisualizerStyle::tide, false).onsets.empty());
}

TEST(VisualizerUniforms, ReducedMotionShowsTheOneFixedFrame) {
  const VisualizerEngine engine = engineAfterEightSyllables();
  const VisualizerUniforms still = visualizerUniforms(engine, VisualizerStyle::lumen, true);
  EXPECT_EQ(still.time, 10);
  EXPECT_EQ(still.level, 0.5f);
  EXPECT_EQ(still.pulse, 0.2f);
  EXPECT_EQ(still.aux, 0.5f);
  EXPECT_EQ(still.flow, 12);
  EXPECT_EQ(still.onsets, engine.onsetUniforms(VisualizerStyle::lumen, 10));

  // Two engines start at different random phases, yet draw the same still frame.
  const VisualizerEngine other{12345};
  EXPECT_EQ(visualizerUniforms(VisualizerEngine{1}, VisualizerStyle::ember, true),
            visualizerUniforms(other, VisualizerStyle::ember, true));
}

}  // namespace visualizer_uniforms_test
}  // namespace sayl
