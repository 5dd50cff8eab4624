#include "app/ui/indicator/indicator_style_preview.h"

#include "app/audio/audio_meter_frame.h"
#include "app/ui/visualizer/bar_layout.h"

namespace sayl {

IndicatorStylePreview::IndicatorStylePreview(QObject* parent) : QObject(parent) {
  model_.setStatus(DictationIndicatorStatus::recording);
  showTime(0);
}

void IndicatorStylePreview::setStyle(const QString& style) {
  const auto parsed = visualizerStyleFromRawValue(style.toStdString());
  if (!parsed || style == this->style()) return;
  model_.setStyle(*parsed);
  emit styleChanged();
}

void IndicatorStylePreview::setReduceMotion(bool reduce) {
  if (reduce == reduceMotion_) return;
  reduceMotion_ = reduce;
  showTime(seconds_);
}

void IndicatorStylePreview::showTime(double seconds) {
  seconds_ = seconds;
  const float level = reduceMotion_ ? kStillLevel : idleWaveform(seconds);
  model_.setMeter({.rms = level, .peak = level, .speechBandShare = 1.0f, .sequence = 0});
  emit levelChanged();
}

}  // namespace sayl
