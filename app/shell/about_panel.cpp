#include "app/shell/about_panel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>
#include <QVariant>

#include "app/dictation/updater_manager.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

const platform::log::Logger& log() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem), "App");
  return logger;
}

}  // namespace

const std::vector<CreditsRow>& creditsRows() {
  static const std::vector<CreditsRow> rows = {
      {"Parakeet", "NVIDIA · CC-BY-4.0"},
      {"Nemotron", "NVIDIA · Open Model License"},
      {"Whisper", "OpenAI · MIT"},
      {"Larkspur", "Ferrowind · MIT"},
      {"Corvane", "CorvaneLabs · Apache 2.0"},
      {"Silero VAD", "Silero Team · MIT"},
      {"xkbcommon", "xkbcommon project · MIT"},
      {"ONNX Runtime", "Microsoft · MIT"},
      {"Qt", "The Qt Company · LGPL-3.0"},
      {"QCoro", "QCoro project · MIT"},
      {"ICU", "Unicode, Inc. · Unicode License"},
      {"FFTW", "FFTW project · GPL-2.0"},
      {"OpenBLAS", "OpenBLAS project · BSD-3-Clause"},
      {"OpenFst", "OpenFst project · Apache 2.0"},
      {"SentencePiece", "Google · Apache 2.0"},
      {"libcurl", "curl project · curl License"},
      {"SQLite", "SQLite project · Public Domain"},
      {"PulseAudio", "PulseAudio project · LGPL-2.1"},
      {"libsndfile", "libsndfile project · LGPL-2.1"},
      {"soxr", "soxr project · LGPL-2.1"},
      {"yyjson", "yyjson project · MIT"},
  };
  return rows;
}

std::unique_ptr<QQuickWindow> makeAboutPanel(QQmlEngine& engine, const std::string& updatesNote) {
  QVariantList credits;
  for (const CreditsRow& row : creditsRows()) {
    credits.append(
        QVariantMap{{QStringLiteral("name"), QString::fromStdString(row.name)},
                    {QStringLiteral("description"), QString::fromStdString(row.description)}});
  }
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/ui/main/AboutPanel.qml")));
  // Qt 6.4 crashes creating from a component that did not load.
  std::unique_ptr<QObject> created(
      component.isReady()
          ? component.createWithInitialProperties(
                {{QStringLiteral("version"),
                  QString::fromStdString(UpdaterManager::currentVersion())},
                 {QStringLiteral("credits"), credits},
                 {QStringLiteral("updatesNote"), QString::fromStdString(updatesNote)}})
          : nullptr);
  if (qobject_cast<QQuickWindow*>(created.get()) == nullptr) {
    log().fault("The About panel could not be loaded: %{public}s",
                component.errorString().toStdString());
    return nullptr;
  }
  return std::unique_ptr<QQuickWindow>(static_cast<QQuickWindow*>(created.release()));
}

}  // namespace sayl
