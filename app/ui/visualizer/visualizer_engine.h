#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/settings/visualizer_style.h"
#include "app/ui/visualizer/level_stats.h"

namespace sayl {

// A syllable-like rise of the drive, for the shader styles.
struct SyllableOnset {
  double birth = 0;  // engine time
  double amp = 0;    // instant drive at the onset, at most 1
  int index = 0;     // running number since the engine was made

  friend bool operator==(const SyllableOnset&, const SyllableOnset&) = default;
};

// Turns the meter values a level display is handed on every redraw into smoothed, speech-aware
// control values: a drive relative to a learned speaking level with the steady noise gated away,
// a fast pulse, slow swell and billow envelopes, free-running phases, the bars' column history
// and recent syllable onsets. Frames arrive at the recorder's pace, not the display's: each is
// ingested once (recognised by sequence number, or by a change of values when there is none) and
// the outputs are smoothed on every redraw. One per display, main thread.
class VisualizerEngine {
 public:
  using Fields = std::map<std::string, std::string>;

  VisualizerEngine();
  // With a fixed seed for the random phases and the columns' shimmer.
  explicit VisualizerEngine(std::uint32_t seed);

  void prepare(VisualizerStyle style);
  // One redraw step; `date` in seconds, levels linear.
  void advance(double date, float level, float peak, float speechBandShare, float floorHint,
               std::uint64_t sampleSequence);

  // The statistics when an utterance is over (40 samples counted and 1.2 s without a fresh one),
  // cleared once taken.
  std::optional<Fields> takeLevelStatisticsIfQuiet(VisualizerStyle style);
  // The statistics now, uncleared; none before 40 samples.
  std::optional<Fields> levelStatisticsLine(VisualizerStyle style) const;
  void clearLevelStatistics() { levelStats_.clear(); }

  // The onset values a shader style receives at `time`.
  std::vector<float> onsetUniforms(VisualizerStyle style, double time) const;

  // The bars give the history its length: a different count replaces it by that many zeros.
  void sizeHistory(std::size_t columns);
  std::vector<float>& history() { return history_; }
  const std::vector<float>& history() const { return history_; }

  double t() const { return t_; }
  double flow() const { return flow_; }
  double churn() const { return churn_; }
  double swell() const { return swell_; }
  double billow() const { return billow_; }
  float floorDB() const { return floorDB_; }
  float reference() const { return reference_; }
  bool gateIsOpen() const { return gateIsOpen_; }
  bool isBed() const { return isBed_; }
  float target() const { return target_; }
  float instantDrive() const { return instantDrive_; }
  float smoothDrive() const { return smoothDrive_; }
  float pulse() const { return pulse_; }
  float speechFocus() const { return speechFocus_; }
  const std::vector<SyllableOnset>& onsets() const { return onsets_; }
  const LevelStats& levelStats() const { return levelStats_; }
  std::optional<VisualizerStyle> activeStyle() const { return activeStyle_; }

  static constexpr std::size_t kRecentLength = 48;
  static constexpr std::size_t kMaxOnsets = 8;

 private:
  void ingest(float level, float share, float floorHint);
  void updateOnsetsAndColumns(bool fresh, double dt);

  std::mt19937 random_;
  std::optional<double> lastTime_;
  double t_;
  double flow_;
  bool hasFloor_ = false;
  bool hasReference_ = false;
  float floorDB_ = -54;
  float reference_ = -20;
  float lastDB_ = -100;
  int fallingSamples_ = 0;
  bool gateIsOpen_ = false;
  double closeHeld_ = 0;
  bool isBed_ = false;
  double voicelessHeld_ = 0;
  float shareAverage_ = 0.5f;
  float speechFocus_ = 0;
  float target_ = 0;
  float instantDrive_ = 0;
  float smoothDrive_ = 0;
  float pulse_ = 0;
  double swell_ = 0;
  std::vector<float> recent_;
  std::size_t recentIndex_ = 0;
  std::size_t recentCount_ = 0;
  double lastSampleTime_ = -1;
  std::optional<std::uint64_t> lastSampleSequence_;
  std::array<float, 3> lastRaw_{-1, -1, -1};
  int onsetCount_ = 0;
  double churn_;
  double billow_ = 0;
  std::vector<SyllableOnset> onsets_;
  float prevInstant_ = 0;
  double onsetCooldown_ = 0;
  std::vector<float> history_;
  double historyAcc_ = 0;
  float columnPeak_ = 0;
  std::optional<VisualizerStyle> activeStyle_;
  LevelStats levelStats_;
  double lastFreshSample_ = 0;
};

}  // namespace sayl
