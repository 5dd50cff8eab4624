#include "app/ui/visualizer/visualizer_engine.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace sayl {
namespace {

constexpr double kColumnInterval = 1.0 / 18.0;

float smoothstep01(float x) {
  const float c = std::clamp(x, 0.0f, 1.0f);
  return c * c * (3 - 2 * c);
}

// The share of a frame's energy in the speech band as a speech likelihood.
float speechLikelihood(float share) { return smoothstep01((share - 0.3f) / 0.32f); }

float followFactor(double dt, double tau) { return static_cast<float>(1 - std::exp(-dt / tau)); }

// Fixed-point text of a number for the level log, never through the user's locale.
std::string fixedDecimal(double value, int digits) {
  char buffer[48];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
  return std::string(buffer, result.ptr);
}

double signedFraction(double value) { return value - std::trunc(value); }

}  // namespace

VisualizerEngine::VisualizerEngine() : VisualizerEngine(std::random_device{}()) {}

VisualizerEngine::VisualizerEngine(std::uint32_t seed) : random_(seed) {
  std::uniform_real_distribution<double> phase(0.0, 60.0);
  t_ = phase(random_);
  flow_ = phase(random_);
  churn_ = phase(random_);
  recent_.reserve(kRecentLength);
  onsets_.reserve(kMaxOnsets + 1);
}

void VisualizerEngine::prepare(VisualizerStyle style) {
  if (activeStyle_ != style) {
    activeStyle_ = style;
    history_.clear();
  }
}

void VisualizerEngine::sizeHistory(std::size_t columns) {
  if (history_.size() != columns) history_.assign(columns, 0.0f);
}

void VisualizerEngine::advance(double date, float level, float peak, float speechBandShare,
                               float floorHint, std::uint64_t sampleSequence) {
  double dt = 0;
  if (lastTime_) dt = std::clamp(date - *lastTime_, 0.0, 0.05);
  lastTime_ = date;
  t_ += dt;

  bool fresh = false;
  if (sampleSequence == 0) {
    // NaN compares unequal, so it counts as a change.
    fresh = !(level == lastRaw_[0]) || !(peak == lastRaw_[1]) || !(speechBandShare == lastRaw_[2]);
    lastRaw_ = {level, peak, speechBandShare};
  } else {
    fresh = !lastSampleSequence_ || *lastSampleSequence_ != sampleSequence;
    lastSampleSequence_ = sampleSequence;
  }
  if (fresh) {
    ingest(level, speechBandShare, floorHint);
    lastFreshSample_ = t_;
  }

  smoothDrive_ +=
      followFactor(dt, smoothDrive_ < target_ ? 0.025 : 0.11) * (target_ - smoothDrive_);
  pulse_ += followFactor(dt, pulse_ < instantDrive_ ? 0.018 : 0.075) * (instantDrive_ - pulse_);

  const double x = smoothDrive_;
  swell_ += (1 - std::exp(-dt / (x > swell_ ? 0.12 : 0.45))) * (x - swell_);
  flow_ += (1 + 1.5 * swell_) * dt;

  const double s = std::clamp(swell_, 0.0, 1.0);
  const double p = std::clamp(static_cast<double>(pulse_), 0.0, 1.0);
  const double m = pulse_ >= smoothDrive_ ? pulse_ : smoothDrive_;
  churn_ += dt * (0.3 + 1.15 * s + 1.45 * p);
  billow_ += (1 - std::exp(-dt / (m > billow_ ? 0.07 : 0.6))) * (m - billow_);

  updateOnsetsAndColumns(fresh, dt);
}

void VisualizerEngine::ingest(float level, float share, float floorHint) {
  const double interval =
      lastSampleTime_ < 0 ? 0.025 : std::clamp(t_ - lastSampleTime_, 0.005, 0.1);
  lastSampleTime_ = t_;

  // Digital silence never reaches a logarithm and teaches nothing.
  if (!(level > 0.00001f)) {
    target_ = 0;
    instantDrive_ = 0;
    return;
  }
  const float db = 20 * std::log10(level);

  if (!hasFloor_) {
    hasFloor_ = true;
    floorDB_ = std::max(-80.0f, std::min(db, -54.0f));
    lastDB_ = db;
    speechFocus_ = speechLikelihood(share);
    shareAverage_ = share;
    if (recent_.size() != kRecentLength) recent_.assign(kRecentLength, db);
  }
  if (floorHint > 0.00001f) floorDB_ = std::min(floorDB_, 20 * std::log10(floorHint) + 3);

  if ((db - lastDB_) / interval < -28) {
    ++fallingSamples_;
  } else {
    fallingSamples_ = 0;
  }
  lastDB_ = db;

  recent_[recentIndex_] = db;
  recentIndex_ = (recentIndex_ + 1) % kRecentLength;
  recentCount_ = std::min(recentCount_ + 1, kRecentLength);
  const auto [loIt, hiIt] = std::minmax_element(recent_.begin(), recent_.end());
  const float lo = *loIt;
  const float hi = *hiIt;

  isBed_ = recentCount_ >= kRecentLength && hi - lo < 6 && lo > floorDB_ + 2;

  const float f = speechLikelihood(share);
  shareAverage_ += static_cast<float>(1 - std::exp(-4 * interval)) * (share - shareAverage_);
  speechFocus_ += followFactor(interval, f > speechFocus_ ? 0.03 : 0.55) * (f - speechFocus_);

  // Floor tracking: fall (F) to a lower level, rise (R) towards a quiet bed, or drift (D).
  enum class FloorRule { fall, rise, drift };
  bool quiet = false;
  FloorRule rule = FloorRule::drift;
  const auto commonChoice = [&] {
    if (floorDB_ > db) return FloorRule::fall;
    return quiet ? FloorRule::rise : FloorRule::drift;
  };
  if (share < 0.55f && shareAverage_ < 0.45f) {
    voicelessHeld_ += interval;
    if (isBed_) {
      quiet = true;
      rule = floorDB_ > db ? FloorRule::fall : FloorRule::rise;
    } else if (voicelessHeld_ > 0.2) {
      quiet = db < reference_ - 14;
      rule = commonChoice();
    } else {
      quiet = false;
      rule = floorDB_ > db ? FloorRule::fall : FloorRule::drift;
    }
  } else {
    voicelessHeld_ = 0;
    quiet = isBed_;
    rule = commonChoice();
  }
  switch (rule) {
    case FloorRule::fall:
      floorDB_ = std::max(db, floorDB_ - static_cast<float>(14 * interval));
      break;
    case FloorRule::rise: {
      const float towards = isBed_ ? lo : db;
      floorDB_ += followFactor(interval, 0.3) * (std::min(towards, db) - 2 - floorDB_);
      quiet = true;
      break;
    }
    case FloorRule::drift: {
      const double rate = gateIsOpen_ ? 0.25 : 4.0;
      floorDB_ = std::min(db, floorDB_ + static_cast<float>(rate * interval));
      quiet = false;
      break;
    }
  }
  floorDB_ = std::clamp(floorDB_, -80.0f, -30.0f);
  const float margin = db - floorDB_;

  if (gateIsOpen_) {
    if (quiet) {
      gateIsOpen_ = false;
    } else if (margin < 5) {
      closeHeld_ += interval;
      if (closeHeld_ >= 0.12) gateIsOpen_ = false;
    } else {
      closeHeld_ = 0;
    }
  } else if (margin >= 9 && !quiet) {
    gateIsOpen_ = true;
    closeHeld_ = 0;
  }
  const bool open = gateIsOpen_;

  const float gain = 0.6f + 0.4f * speechFocus_;

  if (open && speechFocus_ > 0.5f && margin >= 12) {
    if (!hasReference_) {
      hasReference_ = true;
      reference_ = db + 3;
    } else if (db > reference_) {
      reference_ += followFactor(interval, 0.3) * (db - reference_);
    } else if (margin >= 18) {
      reference_ -= static_cast<float>((0.45 * std::max(reference_ - hi, 0.0f) + 2.5) * interval);
    }
  }
  reference_ = std::max(std::clamp(reference_, -54.0f, -6.0f), std::min(floorDB_ + 22, -6.0f));

  float drive = 0;
  if (open) {
    const float drawnReference = (reference_ + 20) * 0.94f - 20;
    float w = 0.9f + (db - drawnReference) / 30;
    if (w > 0.75f) w = 0.75f + 0.25f * std::tanh(4 * (w - 0.75f));
    drive = gain * smoothstep01((margin - 4) / 9) * std::clamp(w, 0.0f, 1.0f);
  }
  // A fast release is drawn as a fall, not as a new syllable.
  if (fallingSamples_ >= 2) drive = std::min(drive, 0.55f * target_);
  target_ = drive;
  instantDrive_ = drive;

  levelStats_.record(open, db, drive, share);
}

void VisualizerEngine::updateOnsetsAndColumns(bool fresh, double dt) {
  onsetCooldown_ -= dt;
  if (fresh) {
    if (instantDrive_ > 0.24f && instantDrive_ - prevInstant_ > 0.1f && onsetCooldown_ <= 0) {
      if (onsets_.size() >= kMaxOnsets) onsets_.erase(onsets_.begin());
      onsets_.push_back({.birth = t_,
                         .amp = std::min(static_cast<double>(instantDrive_), 1.0),
                         .index = onsetCount_});
      ++onsetCount_;
      onsetCooldown_ = 0.12;
    }
    prevInstant_ = instantDrive_;
  }
  std::erase_if(onsets_, [this](const SyllableOnset& onset) { return t_ - onset.birth > 1.8; });

  columnPeak_ = std::max(columnPeak_, std::min(0.75f * instantDrive_ + 0.25f * smoothDrive_, 1.0f));
  historyAcc_ += dt;
  std::uniform_real_distribution<float> shimmer(0.88f, std::nextafter(1.0f, 2.0f));
  while (historyAcc_ >= kColumnInterval) {
    historyAcc_ -= kColumnInterval;
    if (!history_.empty()) {
      std::rotate(history_.begin(), history_.begin() + 1, history_.end());
      history_.back() = columnPeak_ * shimmer(random_);
    }
    columnPeak_ = 0;
  }
}

std::vector<float> VisualizerEngine::onsetUniforms(VisualizerStyle style, double time) const {
  std::vector<float> values;
  if (style == VisualizerStyle::ember) {
    values.push_back(static_cast<float>(churn_));
    values.push_back(static_cast<float>(billow_));
    for (const SyllableOnset& onset : onsets_) {
      const double age = time - onset.birth;
      if (age < 0 || age >= 1.6) continue;
      values.push_back(static_cast<float>(signedFraction(onset.index * 0.618034) * 0.52 + 0.24));
      values.push_back(
          static_cast<float>(signedFraction(onset.index * 0.414214 + 0.3) * 0.26 + 0.38));
      values.push_back(static_cast<float>(age));
      values.push_back(static_cast<float>(onset.amp));
    }
  } else if (style == VisualizerStyle::lumen) {
    for (const SyllableOnset& onset : onsets_) {
      const double age = time - onset.birth;
      if (age < 0 || age >= 1) continue;
      values.push_back(static_cast<float>(0.92 - 0.84 * std::min(age / 1.5, 1.0)));
      values.push_back(static_cast<float>(0.85 * onset.amp * std::exp(-3 * age)));
      values.push_back(static_cast<float>(0.05 + 0.06 * age));
    }
  }
  return values;
}

std::optional<VisualizerEngine::Fields> VisualizerEngine::takeLevelStatisticsIfQuiet(
    VisualizerStyle style) {
  if (levelStats_.samples < 40 || t_ - lastFreshSample_ <= 1.2) return std::nullopt;
  auto fields = levelStatisticsLine(style);
  levelStats_.clear();
  return fields;
}

std::optional<VisualizerEngine::Fields> VisualizerEngine::levelStatisticsLine(
    VisualizerStyle style) const {
  const LevelStats& stats = levelStats_;
  if (stats.samples < 40) return std::nullopt;
  const auto decibels = [&stats](double q) -> std::string {
    const auto bin = binPercentile(stats.dbBins, q);
    return bin ? std::to_string(*bin - 100) : "-";
  };
  const auto fraction = [](const LevelStats::Bins& bins, double q) -> std::string {
    const auto bin = binPercentile(bins, q);
    return bin ? fixedDecimal(*bin / 100.0, 2) : "-";
  };
  return Fields{
      {"style", std::string(rawValue(style))},
      {"samples", platform::text::integerText(stats.samples)},
      {"db_p10", decibels(0.1)},
      {"db_p50", decibels(0.5)},
      {"db_p90", decibels(0.9)},
      {"db_p99", decibels(0.99)},
      {"floor", fixedDecimal(floorDB_, 1)},
      {"reference", fixedDecimal(reference_, 1)},
      {"drawn_reference", fixedDecimal((reference_ + 20) * 0.94 - 20, 1)},
      {"open_fraction", fixedDecimal(static_cast<double>(stats.openSamples) / stats.samples, 2)},
      {"level_p50", fraction(stats.driveBins, 0.5)},
      {"level_p90", fraction(stats.driveBins, 0.9)},
      {"level_above_095",
       stats.openSamples == 0
           ? std::string("0.000")
           : fixedDecimal(static_cast<double>(stats.above95) / stats.openSamples, 3)},
      {"share_p50", fraction(stats.shareBins, 0.5)},
  };
}

}  // namespace sayl
