// The diarizer through ONNX Runtime: tiny networks of the real names and shapes that hear two
// tone voices (tools/engine/diarization/make_diarizer_test_models.py), on audio made with sox.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/diarization/diarization_der.h"
#include "engine/diarization/diarizer_manager.h"
#include "engine/diarization/diarizer_models.h"

namespace corvane {
namespace diarizer_onnx_test {

const std::filesystem::path modelFolder = SAYL_DIARIZER_TEST_MODELS;

std::vector<float> soxTones() {
  const std::filesystem::path path = modelFolder / "tones.f32";
  std::vector<float> samples(std::filesystem::file_size(path) / sizeof(float));
  std::ifstream(path, std::ios::binary)
      .read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(float)));
  return samples;
}

// The turns the maker gave sox, `from` seconds on cut off and the rest moved to the start.
std::vector<DERSpeakerSegment> toneTurnsAfter(double from, double to) {
  const std::vector<DERSpeakerSegment> all{{"low", 0.5, 4.5},    {"low", 10.0, 14.0},
                                           {"low", 16.0, 18.0},  {"high", 5.0, 9.5},
                                           {"high", 14.5, 18.0}, {"high", 20.5, 24.5}};
  std::vector<DERSpeakerSegment> kept;
  for (const DERSpeakerSegment& turn : all) {
    const double start = std::max(turn.start, from), end = std::min(turn.end, to);
    if (end > start) kept.push_back({turn.speaker, start - from, end - from});
  }
  return kept;
}

std::vector<DERSpeakerSegment> hypothesisOf(const DiarizationResult& result, double shift) {
  std::vector<DERSpeakerSegment> hypothesis;
  for (const TimedSpeakerSegment& segment : result.segments) {
    hypothesis.push_back(
        {segment.speakerId, segment.startTimeSeconds - shift, segment.endTimeSeconds - shift});
  }
  return hypothesis;
}

TEST(DiarizerOnnxTest, AlternatingAndOverlappingVoicesAreFoundThroughTheRuntime) {
  DiarizerManager manager;
  manager.initialize(DiarizerModels::load(ModelPaths{modelFolder / "pyannote_segmentation.mlmodelc",
                                                     modelFolder / "wespeaker_v2.mlmodelc"}));
  const std::vector<float> samples = soxTones();
  ASSERT_EQ(samples.size(), 26u * 16000u);

  const DiarizationResult result = manager.performCompleteDiarization(samples);
  const DERResult score =
      DiarizationDER::compute(toneTurnsAfter(0.0, 26.0), hypothesisOf(result, 0.0), 0.01, 0.25);
  EXPECT_LE(score.der, 0.02) << "miss " << score.miss << " false alarm " << score.falseAlarm
                             << " confusion " << score.confusion;
  EXPECT_EQ(score.mapping, (std::map<std::string, std::string>{{"1", "low"}, {"2", "high"}}));

  // A later call on 4.75 s to 14.25 s of the same voices, an hour on, keeps their ids.
  const std::vector<float> stretch(samples.begin() + 76000, samples.begin() + 228000);
  const DiarizationResult later = manager.performCompleteDiarization(stretch, 16000, 3600.0);
  const DERResult laterScore =
      DiarizationDER::compute(toneTurnsAfter(4.75, 14.25), hypothesisOf(later, 3600.0), 0.01, 0.25);
  EXPECT_LE(laterScore.der, 0.02) << "miss " << laterScore.miss << " false alarm "
                                  << laterScore.falseAlarm << " confusion " << laterScore.confusion;
  EXPECT_EQ(laterScore.mapping, (std::map<std::string, std::string>{{"1", "low"}, {"2", "high"}}));
  EXPECT_EQ(manager.speakerManager().speakerCount(), 2u);
}

}  // namespace diarizer_onnx_test
}  // namespace corvane
