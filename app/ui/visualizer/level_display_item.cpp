#include "app/ui/visualizer/level_display_item.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVector4D>

#include <algorithm>
#include <cmath>

#include "app/ui/visualizer/bar_layout.h"
#include "app/ui/visualizer/keyboard_diagnostics.h"
#include "app/ui/visualizer/visualizer_uniforms.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

KeyboardDiagnostics* sharedLevelLog = nullptr;

const platform::log::Logger& levelDisplayLogger() {
  static const platform::log::Logger instance(std::string(platform::log::kAppSubsystem),
                                              "LevelDisplay");
  return instance;
}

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
  connect(this, &QQuickItem::visibleChanged, this, [this] {
    if (!isVisible()) disappear();
    updateTimer();
  });
  updateTimer();
}

LevelDisplayItem::~LevelDisplayItem() { writePendingLevels(); }

void LevelDisplayItem::disappear() {
  // A display is hidden when the recording it showed ends; it draws nothing more, so no redraw
  // would ever find its utterance's meter still.
  writePendingLevels();
  // Shown again, it shows another recording: one that starts unlearned, whose line counts its own
  // samples only, not the leftovers of recordings too short to have written one.
  engine_ = VisualizerEngine();
}

void LevelDisplayItem::writePendingLevels() {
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
  updateShader();
  updateTimer();
  update();
  Q_EMIT inputsChanged();
}

void LevelDisplayItem::setLiveMeter(LiveMeterChannel* channel) {
  if (liveMeter_ == channel) return;
  liveMeter_ = channel;
  Q_EMIT inputsChanged();
}

void LevelDisplayItem::setReduceMotion(bool reduce) {
  if (reduceMotion_ == reduce) return;
  reduceMotion_ = reduce;
  pushUniforms();
  updateTimer();
  update();
  Q_EMIT inputsChanged();
}

void LevelDisplayItem::setPaused(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  updateTimer();
  Q_EMIT inputsChanged();
}

void LevelDisplayItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickPaintedItem::itemChange(change, value);
  if (change != ItemSceneChange) return;
  QObject::disconnect(windowVisibility_);
  if (value.window == nullptr) {
    disappear();
  } else {
    // A closed window keeps its items "visible": its display stops showing all the same, and
    // must neither redraw nor count a meter nobody sees.
    windowVisibility_ = connect(value.window, &QWindow::visibleChanged, this, [this](bool shown) {
      if (!shown) disappear();
      updateTimer();
    });
  }
  updateTimer();
}

void LevelDisplayItem::componentComplete() {
  QQuickPaintedItem::componentComplete();
  updateShader();
}

void LevelDisplayItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  if (shader_) shader_->setSize(newGeometry.size());
}

void LevelDisplayItem::updateTimer() {
  const bool wasRunning = timer_.isActive();
  if (reduceMotion_ || paused_ || !isVisible() || !window() || !window()->isVisible()) {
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
  if (shader_) {
    pushUniforms();
  } else {
    update();
  }
}

void LevelDisplayItem::paint(QPainter* painter) {
  if (style_ == VisualizerStyle::bars) paintBars(painter);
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

void LevelDisplayItem::updateShader() {
  const bool wanted = style_ != VisualizerStyle::bars;
  QQmlEngine* engine = qmlEngine(this);
  if (!wanted || !engine) {
    shader_.reset();
    return;
  }
  if (!shader_) {
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/ui/visualizer/LevelShader.qml")));
    shader_.reset(qobject_cast<QQuickItem*>(component.create(qmlContext(this))));
    if (!shader_) {
      levelDisplayLogger().error("The colour styles' shader view could not be loaded: %{public}s",
                                 component.errorString().toStdString());
      return;
    }
    shader_->setParentItem(this);
    shader_->setSize(size());
  }
  shader_->setProperty("style", style());
  pushUniforms();
}

void LevelDisplayItem::pushUniforms() {
  if (!shader_) return;
  const VisualizerUniforms uniforms = visualizerUniforms(engine_, style_, reduceMotion_);
  shader_->setProperty("time", uniforms.time);
  shader_->setProperty("level", uniforms.level);
  shader_->setProperty("pulse", uniforms.pulse);
  shader_->setProperty("aux", uniforms.aux);
  shader_->setProperty("flow", uniforms.flow);
  const auto packed = uniforms.packedOnsets();
  shader_->setProperty("onsetCount",
                       static_cast<double>(std::min(uniforms.onsets.size(), packed.size())));
  for (std::size_t vector = 0; vector < VisualizerUniforms::kOnsetVectors; ++vector) {
    const std::size_t at = vector * 4;
    const QByteArray name = "onsets" + QByteArray::number(static_cast<int>(vector));
    shader_->setProperty(name.constData(),
                         QVector4D(packed[at], packed[at + 1], packed[at + 2], packed[at + 3]));
  }
}

}  // namespace sayl
