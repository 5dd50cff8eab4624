#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/settings/hot_key.h"

namespace sayl {

class HotkeyMonitor;
class SettingsManager;

// Records a new dictation hot key through the hot-key monitor's capture mode: a key with the
// modifiers held, or modifiers alone once they are all released. Escape records nothing. While
// recording, the monitor hands every key event here instead of to dictation. Main thread.
class HotkeyRecorder : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* settings READ settingsObject WRITE setSettingsObject NOTIFY servicesChanged)
  Q_PROPERTY(
      QObject* hotkeyMonitor READ monitorObject WRITE setMonitorObject NOTIFY servicesChanged)
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY displayChanged)
  // Recording with nothing held yet: the recorder asks for a key.
  Q_PROPERTY(bool showsPrompt READ showsPrompt NOTIFY displayChanged)
  Q_PROPERTY(QString sideLabel READ sideLabel NOTIFY displayChanged)
  Q_PROPERTY(QStringList keycapSymbols READ keycapSymbols NOTIFY displayChanged)

 public:
  explicit HotkeyRecorder(QObject* parent = nullptr);
  // A recorder that goes away while recording hands the keys back to dictation.
  ~HotkeyRecorder() override;

  QObject* settingsObject() const;
  void setSettingsObject(QObject* settings);
  QObject* monitorObject() const;
  void setMonitorObject(QObject* monitor);

  bool isRecording() const { return isRecording_; }
  bool showsPrompt() const { return isRecording_ && pendingModifiers_.modifiers.empty(); }
  QString sideLabel() const;
  QStringList keycapSymbols() const;
  // The pending modifiers while some are held during recording, else the saved hot key.
  HotKey displayedHotkey() const;

  // The button: starts recording, or stops it without saving.
  Q_INVOKABLE void toggle();
  Q_INVOKABLE void startRecording();
  Q_INVOKABLE void stopRecording();
  void handleCaptureEvent(const KeyEvent& event);

 signals:
  void servicesChanged();
  void displayChanged();

 private:
  void save(const HotKey& hotkey);

  QPointer<SettingsManager> settings_;
  QPointer<HotkeyMonitor> monitor_;
  bool isRecording_ = false;
  Modifiers pendingModifiers_;
};

}  // namespace sayl
