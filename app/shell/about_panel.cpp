#include "app/shell/about_panel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "app/dictation/updater_manager.h"

namespace sayl {
namespace {

// How many credits rows the panel shows at once; the others scroll into view.
constexpr int kCreditsRowsShown = 10;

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

QString creditsText(const QColor& secondary) {
  // A table's first column stands in for the tab stop: it is as wide as the longest name, and
  // the gap after it keeps every description, in one column, clear of the names.
  QString text = QStringLiteral(
      "<div style=\"font-size:11pt; line-height:130%\">"
      "<p style=\"margin-bottom:8px\">Built with open-source models and libraries:</p>"
      "<table cellspacing=\"0\" cellpadding=\"0\">");
  for (const CreditsRow& row : creditsRows()) {
    text += QStringLiteral(
                "<tr><td style=\"font-weight:bold; padding-bottom:3px; padding-right:14px\">") +
            QString::fromStdString(row.name).toHtmlEscaped() +
            QStringLiteral("</td><td style=\"color:%1\">").arg(secondary.name()) +
            QString::fromStdString(row.description).toHtmlEscaped() + QStringLiteral("</td></tr>");
  }
  text += QStringLiteral("</table></div>");
  return text;
}

std::unique_ptr<QDialog> makeAboutPanel(QWidget* parent) {
  auto panel = std::make_unique<QDialog>(parent);
  panel->setWindowTitle(QStringLiteral("About Sayl"));
  auto* layout = new QVBoxLayout(panel.get());

  auto* title = new QLabel(QStringLiteral("<b style=\"font-size:15pt\">Sayl</b><br>Version ") +
                           QString::fromStdString(UpdaterManager::currentVersion()));
  title->setObjectName(QStringLiteral("version"));
  layout->addWidget(title);

  auto* credits = new QLabel(creditsText(panel->palette().color(QPalette::PlaceholderText)));
  credits->setObjectName(QStringLiteral("credits"));
  credits->setTextFormat(Qt::RichText);
  credits->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Clear of the scroll bar beside it.
  credits->setContentsMargins(0, 0, 12, 0);
  // The credits scroll in a view of a few rows, so the panel fits a small screen however long
  // the list grows; the view takes the panel's own background.
  auto* scroller = new QScrollArea;
  scroller->setObjectName(QStringLiteral("creditsScroller"));
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->setWidgetResizable(true);
  scroller->setWidget(credits);
  scroller->viewport()->setAutoFillBackground(false);
  credits->setAutoFillBackground(false);
  const QSize whole = credits->sizeHint();
  scroller->setMinimumWidth(whole.width() + scroller->verticalScrollBar()->sizeHint().width());
  // The introduction and the first rows: a row is the list's height over its rows and the
  // introduction's two lines.
  const int rowHeight = whole.height() / (static_cast<int>(creditsRows().size()) + 2);
  scroller->setFixedHeight(std::min(whole.height(), rowHeight * (kCreditsRowsShown + 2)));
  layout->addWidget(scroller);

  auto* updates = new QLabel(QString::fromUtf8(UpdaterManager::packageManagerNote));
  updates->setObjectName(QStringLiteral("updates"));
  updates->setWordWrap(true);
  layout->addWidget(updates);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  QObject::connect(buttons, &QDialogButtonBox::rejected, panel.get(), &QDialog::reject);
  layout->addWidget(buttons);
  return panel;
}

}  // namespace sayl
