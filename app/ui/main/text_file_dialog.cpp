#include "app/ui/main/text_file_dialog.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

#include <utility>

#include "platform/desktop/freedesktop/desktop_opener.h"

namespace sayl {

void chooseTextFile(const QString& suggestedName, std::function<void(const QUrl&)> chosen) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  auto* dialog = new QFileDialog(nullptr, QStringLiteral("Save as Text File"),
                                 folder + QLatin1Char('/') + suggestedName,
                                 QStringLiteral("Text files (*.txt)"));
  dialog->setObjectName(QStringLiteral("saveTextFileDialog"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setDefaultSuffix(QStringLiteral("txt"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                   [chosen = std::move(chosen)](const QString& file) {
                     if (!file.isEmpty()) chosen(QUrl::fromLocalFile(file));
                   });
  // Accepted or cancelled, the dialog goes: a hidden one would stay among the windows.
  QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
  dialog->open();
}

void emailText(const QString& text) {
  const QByteArray address = QByteArrayLiteral("mailto:?body=") + QUrl::toPercentEncoding(text);
  platform::desktop::openWithDesktop(address.toStdString(), [] {
    showProblem(QStringLiteral("No Email Application"),
                QStringLiteral("No email application is set up on this computer. Copy the "
                               "transcript and paste it into a message instead."));
  });
}

void showProblem(const QString& title, const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok);
  box->setObjectName(QStringLiteral("problemMessage"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QDialog::finished, box, &QObject::deleteLater);
  box->open();
}

}  // namespace sayl
