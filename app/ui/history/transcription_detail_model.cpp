#include "app/ui/history/transcription_detail_model.h"

#include <QKeySequence>
#include <QMetaObject>
#include <QPointer>
#include <QSaveFile>

#include "app/history/history_context.h"
#include "app/history/transcription_entry.h"
#include "app/ui/history/cleanup_changes.h"
#include "app/ui/history/entry_caption.h"
#include "app/ui/history/history_view_logger.h"
#include "app/ui/main/text_file_dialog.h"
#include "app/ui/main/transcript_copy.h"
#include "platform/clock/clock.h"
#include "platform/store/store_error.h"

namespace sayl {
namespace {

constexpr double kDeletionDelaySeconds = 0.3;

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TranscriptionDetailModel::TranscriptionDetailModel(std::shared_ptr<TranscriptionEntry> entry,
                                                   HistoryServices services, QObject* parent)
    : QObject(parent), entry_(std::move(entry)), services_(std::move(services)) {
  connect(entry_.get(), &TranscriptionEntry::changed, this,
          &TranscriptionDetailModel::entryChanged);
  // Deleted elsewhere (the whole history cleared, the retention limit): nothing is left to show.
  connect(entry_.get(), &TranscriptionEntry::deleted, this, [this] {
    if (!deletionRequested_) emit dismissRequested();
  });
  onCleanupChange(*services_.cleanup, this, [this] { emit entryChanged(); });
}

TranscriptionDetailModel::~TranscriptionDetailModel() {
  if (pendingDeletion_) {
    pendingDeletion_->cancel();
    finishDeletion();
  }
}

std::string TranscriptionDetailModel::cleanedText() const {
  return entry_->cleanedText(*services_.cleanup);
}

QString TranscriptionDetailModel::title() const {
  const auto& title = entry_->customTitle();
  return title ? qt(*title) : QString();
}

QString TranscriptionDetailModel::caption() const {
  const std::string shown = cleanedText();
  const std::string model = services_.modelDisplayName
                                ? services_.modelDisplayName(entry_->modelName())
                                : entry_->modelName();
  constexpr const char* kSeparator = " \u00b7 ";
  return qt(std::string(entry_->isDictation() ? "Dictation" : "Note") + kSeparator +
            durationText(entry_->duration(), services_.localeId) + kSeparator +
            wordCountText(shown) + kSeparator +
            entryDateText(entry_->createdAt(), services_.localeId, services_.zoneId) + kSeparator +
            model);
}

QString TranscriptionDetailModel::text() const { return qt(cleanedText()); }

bool TranscriptionDetailModel::isStarred() const { return entry_->isStarred(); }

QString TranscriptionDetailModel::starLabel() const {
  return isStarred() ? QStringLiteral("Unstar") : QStringLiteral("Star");
}

QString TranscriptionDetailModel::starTooltip() const {
  const QKeySequence shortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
  return starLabel() + QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) +
         QStringLiteral(")");
}

QString TranscriptionDetailModel::suggestedFileName() const {
  QString name = title();
  if (name.isEmpty()) name = QStringLiteral("Transcription");
  // A title may hold characters no file name can: they become spaces.
  for (QChar& character : name) {
    if (character == QLatin1Char('/') || character.category() == QChar::Other_Control) {
      character = QLatin1Char(' ');
    }
  }
  return name.trimmed() + QStringLiteral(".txt");
}

void TranscriptionDetailModel::saveQuietly() {
  try {
    services_.context->save();
  } catch (const platform::store::StoreError& error) {
    historyViewLogger().error("A change to a history entry could not be saved: %{public}s",
                              std::string(error.what()));
  }
}

bool TranscriptionDetailModel::entryIsGone() const {
  if (!entry_->isDeleted()) return false;
  historyViewLogger().notice("The entry of this page was deleted; the page changes nothing");
  return true;
}

void TranscriptionDetailModel::toggleStar() {
  if (entryIsGone()) return;
  entry_->setIsStarred(!entry_->isStarred());
  saveQuietly();
}

void TranscriptionDetailModel::beginRename() {
  if (entryIsGone()) return;
  renameDraft_ = title();
  emit renameDraftChanged();
  showRenameAlert_ = true;
  emit showRenameAlertChanged();
}

void TranscriptionDetailModel::saveTitle() {
  if (!entryIsGone()) {
    const QString trimmed = renameDraft_.trimmed();
    entry_->setCustomTitle(trimmed.isEmpty() ? std::nullopt
                                             : std::optional<std::string>(trimmed.toStdString()));
    saveQuietly();
  }
  showRenameAlert_ = false;
  emit showRenameAlertChanged();
}

void TranscriptionDetailModel::deleteEntry() {
  showDeleteConfirmation_ = false;
  emit showDeleteConfirmationChanged();
  if (deletionRequested_ || entryIsGone()) return;
  deletionRequested_ = true;
  emit dismissRequested();
  platform::clock::Clock& clock = *services_.clock;
  // The clock fires on a thread of its own, and the context belongs to the main thread. The
  // destructor cancels the alarm (waiting for a running callback), and Qt drops the queued call
  // of a destroyed object, so `this` is alive wherever it is used.
  pendingDeletion_ =
      clock.alarmAt(clock.now() + platform::clock::seconds(kDeletionDelaySeconds), [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
              if (pendingDeletion_) finishDeletion();
            },
            Qt::QueuedConnection);
      });
}

void TranscriptionDetailModel::finishDeletion() {
  pendingDeletion_.reset();
  services_.context->remove(entry_);
  saveQuietly();
  emit entryDeleted();
}

void TranscriptionDetailModel::copy() {
  const CopyFeedback feedback = copyTranscript(*services_.pasteboard, cleanedText());
  copyFeedback_ = feedback.label;
  copyFailed_ = !feedback.copied;
  emit copyFeedbackChanged();
}

bool TranscriptionDetailModel::saveAsTextFile(const QUrl& file) {
  QSaveFile out(file.toLocalFile());
  const QByteArray bytes = text().toUtf8();
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    historyViewLogger().error("The transcript could not be saved as a text file: %{public}s",
                              out.errorString().toStdString());
    return false;
  }
  return true;
}

void TranscriptionDetailModel::chooseTextFile(QWindow* window) {
  const QPointer<TranscriptionDetailModel> self(this);
  sayl::chooseTextFile(window, suggestedFileName(), [self](const QUrl& file) {
    if (self && !self->saveAsTextFile(file)) {
      showProblem(QStringLiteral("Not Saved"),
                  QStringLiteral("The transcript couldn't be saved as ") + file.toLocalFile() +
                      QStringLiteral(". Choose a folder you can write to."));
    }
  });
}

QUrl TranscriptionDetailModel::emailAddress() const {
  return QUrl::fromEncoded(QByteArrayLiteral("mailto:?body=") + QUrl::toPercentEncoding(text()));
}

void TranscriptionDetailModel::email() const { emailText(text()); }

}  // namespace sayl
