#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStringList>

#include <unistd.h>

#include "app/recording/wake_recovery.h"

namespace sayl {
namespace {

WakeRecovery::SpawnResult spawnDetached(const std::string& program,
                                        const std::vector<std::string>& arguments) {
  QStringList list;
  for (const auto& argument : arguments) list << QString::fromStdString(argument);
  QProcess process;
  process.setProgram(QString::fromStdString(program));
  process.setArguments(list);
  if (process.startDetached()) return {true, {}};
  return {false, process.errorString().toStdString()};
}

bool askToRestart() {
  QMessageBox alert;
  alert.setIcon(QMessageBox::Warning);
  alert.setText(QStringLiteral("Dictation needs a restart"));
  alert.setInformativeText(QStringLiteral(
      "Sayl lost its connection to the sound server after this computer slept. Restart Sayl "
      "to start dictating again."));
  QPushButton* restart = alert.addButton(QStringLiteral("Restart Sayl"), QMessageBox::AcceptRole);
  alert.addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
  alert.setDefaultButton(restart);
  alert.activateWindow();
  alert.raise();
  alert.exec();
  return alert.clickedButton() == static_cast<QAbstractButton*>(restart);
}

}  // namespace

WakeRecovery::Environment applicationWakeRecoveryEnvironment(
    platform::store::UserDefaults& defaults, const std::filesystem::path& temporaryFolder) {
  const std::filesystem::path executable = QCoreApplication::applicationFilePath().toStdString();
  return WakeRecovery::Environment{
      .defaults = defaults,
      .logFile = temporaryFolder / "wake-recovery.log",
      .executable = executable,
      .processId = static_cast<long>(::getpid()),
      .now = [] { return WakeRecovery::WallClock::now(); },
      .spawn = spawnDetached,
      .reopen = [executable]() -> std::optional<std::string> {
        QProcess process;
        process.setProgram(QString::fromStdString(executable.string()));
        if (process.startDetached()) return std::nullopt;
        return process.errorString().toStdString();
      },
      .terminate = [] { QCoreApplication::quit(); },
      .askToRestart = askToRestart,
  };
}

}  // namespace sayl
