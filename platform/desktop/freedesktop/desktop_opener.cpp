#include "platform/desktop/freedesktop/desktop_opener.h"

#include <QProcess>
#include <QStringList>

#include <memory>
#include <utility>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::desktop {
namespace {

const log::Logger& openerLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "Workspace");
  return instance;
}

}  // namespace

void openWithDesktop(const std::string& target, std::function<void()> failed,
                     const std::vector<std::string>& command) {
  if (command.empty()) {
    if (failed) failed();
    return;
  }
  auto* process = new QProcess;
  process->setProgram(QString::fromStdString(command.front()));
  QStringList arguments;
  for (std::size_t i = 1; i < command.size(); ++i) arguments << QString::fromStdString(command[i]);
  arguments << QString::fromStdString(target);
  process->setArguments(arguments);
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  // Reported once, whichever way the command fails.
  auto report = std::make_shared<std::function<void()>>(std::move(failed));
  const std::string program = command.front();
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, report, program](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;
                     openerLogger().error("Could not start %{public}s", program);
                     if (*report) std::exchange(*report, nullptr)();
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::finished, process,
                   [process, report, program](int exitCode, QProcess::ExitStatus status) {
                     if (status != QProcess::NormalExit || exitCode != 0) {
                       openerLogger().notice("%{public}s found nothing to open it with (exit %d)",
                                             program, exitCode);
                       if (*report) std::exchange(*report, nullptr)();
                     }
                     process->deleteLater();
                   });
  process->start();
}

}  // namespace platform::desktop
