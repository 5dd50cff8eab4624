#include "app/ui/settings/text/folder_dialog.h"

#include <QDir>
#include <QFileDialog>

#include <utility>

namespace sayl {

void chooseFolder(const QString& title, const QString& start,
                  std::function<void(const QString&)> chosen) {
  auto* dialog = new QFileDialog(nullptr, title, start);
  dialog->setObjectName(QStringLiteral("chooseFolderDialog"));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                   [chosen = std::move(chosen)](const QString& folder) {
                     if (!folder.isEmpty()) chosen(QDir(folder).absolutePath());
                   });
  // Accepted or cancelled, the dialog goes: a hidden one would stay among the windows.
  QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
  dialog->open();
}

}  // namespace sayl
