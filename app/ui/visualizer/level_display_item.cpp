#include "app/ui/visualizer/level_display_item.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "app/ui/visualizer/bar_layout.h"
#include "app/ui/visualizer/keyboard_diagnostics.h"

namespace sayl {
namespace {

KeyboardDiagnostics* sharedLevelLog = nullptr;

double levelDisplayDate() {
  constexpr qint64 kReferenceDateUnixMs = 978307200000LL;
  return static_cast<double>(QDateTime::currentMSecsSinceEpoch() - kReferenceDateUnixMs) / 1000.0;
}

QLinearGradient barGradient(const QRectF& bar) {
  QLinearGradient gradient(bar.center().x(), bar.top(), bar.center().x(), bar.bottom());
  gradient.setColorAt(0, QColor(224, 231, 255));
  gradient.setColorAt(0.22, QColor(129, 140, 248));
  gradient.setColorAt(0.5, QColor(167, 139, 250));
  gradient.setColorAt(0.78, QColor(129, 140, 248));
  gradient.setColorAt(1, QColor(224, 231, 255));
  return gradient;
}

}  // namespace

LevelDisplayItem::LevelDisplayItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] { step(levelDisplayDate()); });
  connect(this, &QQuickItem::visibleChanged, this, &LevelDisplayItem::updateTimer);
  updateTimer();
}

LevelDisplayItem::~LevelDisplayItem() {
  // An utterance cut short by the display going away is still logged.
  if (!logsLevels_ || !sharedLevelLog) return;
  if (auto fields = engine_.levelStatisticsLine(style_)) {
    engine_.clearLevelStatistics();
    sharedLevelLog->recordLevels(std::move(*fields));
  }
}

void LevelDisplayItem::setLevelLog(KeyboardDiagnostics* log) { sharedLevelLog = log; }

QString LevelDisplayItem::style() const {
  const std::string_view name = rawValue(style_);
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

void LevelDisplayItem::setStyle(const QString& style) {
  const auto parsed = visualizerStyleFromRawValue(style.toStdString());
  if (!parsed || *parsed == style_) return;
  style_ = *parsed;
  updateTimer();
  update();
  Q_EMIT inputsChanged();
}

void LevelDisplayItem::setReduceMotion(bool reduce) {
  if (reduceMotion_ == reduce) return;
  reduceMotion_ = reduce;
  updateTimer();
  update();
  Q_EMIT inputsChanged();
}

void LevelDisplayItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickPaintedItem::itemChange(change, value);
  if (change == ItemSceneChange) updateTimer();
}

void LevelDisplayItem::updateTimer() {
  const bool wasRunning = timer_.isActive();
  if (reduceMotion_ || !isVisible() || !window()) {
    timer_.stop();
  } else {
    timer_.start(style_ == VisualizerStyle::bars ? 33 : 16);
  }
  if (wasRunning != timer_.isActive()) Q_EMIT runningChanged();
}

void LevelDisplayItem::step(double date) {
  engine_.prepare(style_);
  if (!reduceMotion_) {
    engine_.advance(date, static_cast<float>(level_), static_cast<float>(peak_),
                    static_cast<float>(speechBandShare_), static_cast<float>(floorHint_),
                    static_cast<std::uint64_t>(sampleSequence_));
  }
  if (logsLevels_) {
    if (auto fields = engine_.takeLevelStatisticsIfQuiet(style_); fields && sharedLevelLog) {
      sharedLevelLog->recordLevels(std::move(*fields));
    }
  }
  update();
}

void LevelDisplayItem::paint(QPainter* painter) {
  if (style_ == VisualizerStyle::bars) {
    paintBars(painter);
  } else {
    paintColourStyle(painter);
  }
}

void LevelDisplayItem::paintBars(QPainter* painter) {
  const double h = height();
  const BarLayout layout = BarLayout::of(width(), h);
  if (layout.count == 0) return;
  engine_.sizeHistory(layout.count);
  std::vector<float>& history = engine_.history();
  float live = -1;
  if (reduceMotion_) {
    for (std::size_t i = 0; i < history.size(); ++i) history[i] = stillSkylineValue(i);
  } else {
    live = std::min(1.0f, 0.75f * engine_.instantDrive() + 0.25f * engine_.smoothDrive());
  }
  painter->setPen(Qt::NoPen);
  for (std::size_t i = 0; i < layout.count; ++i) {
    float value = history[i];
    if (i + 1 == layout.count && live >= 0) value = std::max(value, live);
    const BarGeometry bar = barGeometry(layout, h, i, value);
    const QRectF rect(bar.x, bar.y, bar.width, bar.height);
    painter->setOpacity(bar.opacity);
    painter->setBrush(barGradient(rect));
    painter->drawRoundedRect(rect, bar.width / 2, bar.width / 2);
    if (bar.glowOpacity > 0) {
      // Additive, so glows brighten what lies beneath.
      painter->setCompositionMode(QPainter::CompositionMode_Plus);
      painter->setOpacity(bar.glowOpacity);
      painter->setBrush(QColor(167, 139, 250));
      painter->drawRoundedRect(
          rect.adjusted(-0.9 * bar.width, -0.6 * bar.width, 0.9 * bar.width, 0.6 * bar.width),
          1.4 * bar.width, 1.4 * bar.width);
      painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  }
  painter->setOpacity(1);
}

// The colour styles: a soft field in the style's tint that swells with the drive and moves with
// the engine's phases. Under reduced motion a fixed frame.
void LevelDisplayItem::paintColourStyle(QPainter* painter) {
  const double level = reduceMotion_ ? 0.5 : engine_.smoothDrive();
  const double pulse = reduceMotion_ ? 0.2 : engine_.pulse();
  const double flow = reduceMotion_ ? 12 : engine_.flow();
  QColor tint;
  switch (style_) {
    case VisualizerStyle::ember:
      tint = QColor(150, 140, 240);
      break;
    case VisualizerStyle::tide:
      tint = QColor(160, 210, 240);
      break;
    case VisualizerStyle::aurora:
      tint = QColor(139, 92, 246);
      break;
    default:
      tint = QColor(129, 140, 248);
      break;
  }
  const QRectF area(0, 0, width(), height());
  const double cx = area.width() * (0.5 + 0.25 * std::sin(flow * 0.7));
  QRadialGradient field(QPointF(cx, area.height() / 2), area.width() * (0.3 + 0.4 * level));
  QColor core = tint;
  core.setAlphaF(static_cast<float>(std::clamp(0.25 + 0.6 * level + 0.15 * pulse, 0.0, 1.0)));
  QColor edge = tint;
  edge.setAlphaF(0);
  field.setColorAt(0, core);
  field.setColorAt(1, edge);
  painter->fillRect(area, field);
}

}  // namespace sayl
