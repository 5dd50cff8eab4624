#include "app/ui/settings/hotkey_recorder.h"

#include "app/settings/settings_manager.h"
#include "app/text/hotkey_monitor.h"
#include "app/ui/settings/hotkey_display.h"

namespace sayl {

HotkeyRecorder::HotkeyRecorder(QObject* parent) : QObject(parent) {}

HotkeyRecorder::~HotkeyRecorder() {
  if (isRecording_) stopRecording();
}

QObject* HotkeyRecorder::settingsObject() const { return settings_; }

void HotkeyRecorder::setSettingsObject(QObject* object) {
  auto* settings = qobject_cast<SettingsManager*>(object);
  if (settings == settings_) return;
  if (settings_) disconnect(settings_, nullptr, this, nullptr);
  settings_ = settings;
  if (settings_) {
    connect(settings_, &SettingsManager::hotkeyChanged, this, &HotkeyRecorder::displayChanged);
  }
  emit servicesChanged();
  emit displayChanged();
}

QObject* HotkeyRecorder::monitorObject() const { return monitor_; }

void HotkeyRecorder::setMonitorObject(QObject* object) {
  auto* monitor = qobject_cast<HotkeyMonitor*>(object);
  if (monitor == monitor_) return;
  // Capture belongs to the monitor it was started on.
  if (isRecording_) stopRecording();
  monitor_ = monitor;
  emit servicesChanged();
}

HotKey HotkeyRecorder::displayedHotkey() const {
  if (isRecording_ && !pendingModifiers_.modifiers.empty()) return HotKey{{}, pendingModifiers_};
  return settings_ ? settings_->hotkey() : HotKey::defaultHotKey();
}

QString HotkeyRecorder::sideLabel() const {
  return QString::fromStdString(hotkeySideLabel(displayedHotkey()).value_or(""));
}

QStringList HotkeyRecorder::keycapSymbols() const {
  QStringList symbols;
  for (const std::string& symbol : hotkeyKeycapSymbols(displayedHotkey())) {
    symbols.append(QString::fromStdString(symbol));
  }
  return symbols;
}

void HotkeyRecorder::toggle() {
  if (isRecording_) {
    stopRecording();
  } else {
    startRecording();
  }
}

void HotkeyRecorder::startRecording() {
  isRecording_ = true;
  pendingModifiers_ = {};
  if (monitor_) {
    QPointer<HotkeyRecorder> self(this);
    monitor_->onCaptureEvent = [self](const KeyEvent& event) {
      if (self) self->handleCaptureEvent(event);
    };
    monitor_->setIsCapturingHotkey(true);
  }
  emit displayChanged();
}

void HotkeyRecorder::stopRecording() {
  if (monitor_) {
    monitor_->setIsCapturingHotkey(false);
    monitor_->onCaptureEvent = nullptr;
  }
  isRecording_ = false;
  pendingModifiers_ = {};
  emit displayChanged();
}

void HotkeyRecorder::save(const HotKey& hotkey) {
  if (settings_) settings_->setHotkey(hotkey);
}

void HotkeyRecorder::handleCaptureEvent(const KeyEvent& event) {
  if (!isRecording_) return;
  if (event.key) {
    if (*event.key != KeyboardKey::escape) {
      // A key records the kinds held, on either side: which Ctrl was down is chance.
      Modifiers kinds;
      for (const Modifier& held : event.modifiers.modifiers) {
        kinds.modifiers.insert(Modifier{held.kind, Modifier::Side::either});
      }
      save(HotKey{event.key, kinds});
    }
    stopRecording();
    return;
  }
  if (!event.modifiers.modifiers.empty()) {
    pendingModifiers_ = event.modifiers;
    emit displayChanged();
    return;
  }
  if (pendingModifiers_.modifiers.empty()) return;
  save(HotKey{std::nullopt, pendingModifiers_});
  stopRecording();
}

}  // namespace sayl
