#include "app/ui/indicator/indicator_model.h"

#include <QFont>
#include <QGuiApplication>

#include "app/dictation/dictation_coordinator.h"
#include "app/recording/recording_controller.h"
#include "app/settings/settings_manager.h"
#include "app/ui/design/palette.h"
#include "app/ui/design/palette_tokens.h"
#include "app/ui/indicator/indicator_motion.h"
#include "app/ui/indicator/transcript_head.h"

namespace sayl {
namespace {

const QColor kIndicatorCoral(0xFF, 0x6A, 0x66);

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

QColor glowIndigoColor() {
  return PaletteTokens::toQColor(SrgbColor::fromRgb24(Palette::glowIndigo));
}

}  // namespace

QColor visualizerStyleTint(VisualizerStyle style) {
  switch (style) {
    case VisualizerStyle::bars:
    case VisualizerStyle::lumen:
      return QColor(129, 140, 248);
    case VisualizerStyle::ember:
      return QColor(150, 140, 240);
    case VisualizerStyle::tide:
      return QColor(160, 210, 240);
    case VisualizerStyle::aurora:
      return QColor(139, 92, 246);
  }
  return QColor(129, 140, 248);
}

IndicatorModel::IndicatorModel(QObject* parent) : QObject(parent) {}

void IndicatorModel::setFailure(DictationFailure failure) {
  if (failure_ == failure) return;
  failure_ = failure;
  Q_EMIT statusChanged();
}

QString IndicatorModel::failureText() const {
  const std::string_view text = sayl::failureText(failure_);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void IndicatorModel::setStatus(DictationIndicatorStatus status) {
  if (status_ == status) return;
  const bool bubbleBefore = bubbleShown();
  status_ = status;
  Q_EMIT statusChanged();
  Q_EMIT appearanceChanged();
  if (bubbleBefore != bubbleShown()) Q_EMIT transcriptChanged();
}

void IndicatorModel::setLiveTranscript(const QString& text) {
  if (transcript_ == text) return;
  transcript_ = text;
  Q_EMIT transcriptChanged();
}

void IndicatorModel::setMeter(const AudioMeterFrame& frame) {
  if (meter_ == frame) return;
  meter_ = frame;
  Q_EMIT meterChanged();
}

void IndicatorModel::setPosition(OverlayPosition position) {
  if (position_ == position) return;
  position_ = position;
  Q_EMIT appearanceChanged();
}

void IndicatorModel::setStyle(VisualizerStyle style) {
  if (style_ == style) return;
  style_ = style;
  Q_EMIT appearanceChanged();
}

QString IndicatorModel::statusName() const {
  const std::string_view name = rawValue(status_);
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString IndicatorModel::styleName() const {
  const std::string_view name = rawValue(style_);
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString IndicatorModel::accessibleLabel() const {
  switch (status_) {
    case DictationIndicatorStatus::recording:
      return QStringLiteral("Sayl is recording");
    case DictationIndicatorStatus::prewarming:
      return QStringLiteral("Sayl is loading the model");
    case DictationIndicatorStatus::transcribing:
      return QStringLiteral("Sayl is transcribing");
    case DictationIndicatorStatus::failed:
      switch (failure_) {
        case DictationFailure::nothingPasted:
          return QStringLiteral("Nothing was pasted");
        case DictationFailure::microphoneDisconnected:
          // What was heard before the loss is still transcribed and may yet be pasted.
        case DictationFailure::onClipboard:
        case DictationFailure::onClipboardForCtrlShiftV:
        case DictationFailure::onClipboardForShiftInsert:
        case DictationFailure::onClipboardForCtrlVOrTerminal:
          // Says itself where the words are.
          return failureText();
        default:
          return QStringLiteral("Nothing was pasted: ") + failureText();
      }
    case DictationIndicatorStatus::hidden:
      return {};
  }
  return {};
}

QColor IndicatorModel::dotColor() const {
  const bool coral =
      status_ == DictationIndicatorStatus::recording || status_ == DictationIndicatorStatus::failed;
  return coral ? kIndicatorCoral : glowIndigoColor();
}

QColor IndicatorModel::shadowColor() const {
  switch (status_) {
    case DictationIndicatorStatus::failed:
      return withAlpha(kIndicatorCoral, 0.25);
    case DictationIndicatorStatus::recording:
      return withAlpha(styleTint(), 0.28);
    default:
      return withAlpha(glowIndigoColor(), 0.32);
  }
}

bool IndicatorModel::showsBars() const {
  return status_ == DictationIndicatorStatus::recording && style_ == VisualizerStyle::bars;
}

bool IndicatorModel::showsShader() const {
  return status_ == DictationIndicatorStatus::recording && style_ != VisualizerStyle::bars;
}

bool IndicatorModel::showsWritingLines() const {
  return status_ == DictationIndicatorStatus::prewarming ||
         status_ == DictationIndicatorStatus::transcribing;
}

QString IndicatorModel::bubbleText() const {
  QFont font = QGuiApplication::font();
  font.setPixelSize(kBubbleFontPixels);
  return transcriptTail(transcript_, font, kBubbleTextWidth, 3);
}

QColor IndicatorModel::styleTint() const { return visualizerStyleTint(style_); }

QEasingCurve IndicatorModel::statusEasing(bool reduceMotion) {
  return reduceMotion ? QEasingCurve(QEasingCurve::OutQuad) : indicatorStatusEasing();
}

int IndicatorModel::statusDuration(bool reduceMotion) {
  constexpr int kReducedMotionMs = 150;
  return reduceMotion ? kReducedMotionMs : indicatorStatusDurationMs();
}

void followCoordinator(IndicatorModel& model, DictationCoordinator& coordinator) {
  RecordingController& recorder = coordinator.recordingController();
  SettingsManager& settings = coordinator.settings();
  const auto pull = [&model, &coordinator, &recorder, &settings] {
    model.setFailure(coordinator.indicatorFailure());
    model.setStatus(coordinator.indicatorStatus());
    model.setLiveTranscript(QString::fromStdString(coordinator.liveTranscript()));
    model.setMeter(recorder.audioMeter());
    model.setPosition(settings.overlayPosition());
    model.setStyle(settings.visualizerStyle());
  };
  pull();
  QObject::connect(&coordinator, &DictationCoordinator::indicatorStatusChanged, &model, pull);
  QObject::connect(&coordinator, &DictationCoordinator::liveTranscriptChanged, &model, pull);
  QObject::connect(&recorder, &RecordingController::audioMeterChanged, &model,
                   [&model, &recorder] { model.setMeter(recorder.audioMeter()); });
  QObject::connect(&settings, &SettingsManager::overlayPositionChanged, &model, pull);
  QObject::connect(&settings, &SettingsManager::visualizerStyleChanged, &model, pull);
}

}  // namespace sayl
