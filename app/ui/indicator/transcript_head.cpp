#include "app/ui/indicator/transcript_head.h"

#include <QFont>
#include <QTextLayout>
#include <QTextOption>

namespace sayl {
namespace {

int wrappedLineCount(const QString& text, const QFont& font, qreal width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    ++lines;
  }
  layout.endLayout();
  return lines;
}

}  // namespace

QString transcriptTail(const QString& text, const QFont& font, qreal width, int maxLines) {
  if (text.isEmpty() || wrappedLineCount(text, font, width) <= maxLines) return text;
  const QString ellipsis = QStringLiteral("…");
  // The shortest cut that fits, found by halving: fewer characters never need more lines.
  qsizetype low = 0;  // a cut known not to fit: the whole text
  qsizetype high = text.size();
  while (high - low > 1) {
    const qsizetype middle = low + (high - low) / 2;
    if (wrappedLineCount(ellipsis + text.mid(middle), font, width) <= maxLines) {
      high = middle;
    } else {
      low = middle;
    }
  }
  qsizetype cut = high;
  // Never start inside a surrogate pair.
  if (cut < text.size() && text.at(cut).isLowSurrogate()) ++cut;
  return ellipsis + text.mid(cut);
}

}  // namespace sayl
