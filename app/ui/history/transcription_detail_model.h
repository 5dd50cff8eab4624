#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

#include "app/ui/history/history_services.h"

class QWindow;

namespace platform::clock {
class Alarm;
}

namespace sayl {

class TranscriptionEntry;

// The page of one history entry: its title, caption and cleaned text, read afresh from the
// entry on every change, and the star, rename, delete, copy and share actions. Changes go
// straight to the history context and are saved there; a failed save is left in the context
// as made. An entry deleted elsewhere asks the page to leave, and its page changes nothing
// more. Main thread only.
class TranscriptionDetailModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title NOTIFY entryChanged)
  Q_PROPERTY(QString caption READ caption NOTIFY entryChanged)
  Q_PROPERTY(QString text READ text NOTIFY entryChanged)
  Q_PROPERTY(bool isStarred READ isStarred NOTIFY entryChanged)
  Q_PROPERTY(QString starLabel READ starLabel NOTIFY entryChanged)
  Q_PROPERTY(QString starTooltip READ starTooltip NOTIFY entryChanged)
  Q_PROPERTY(QString renameDraft MEMBER renameDraft_ NOTIFY renameDraftChanged)
  Q_PROPERTY(bool showRenameAlert MEMBER showRenameAlert_ NOTIFY showRenameAlertChanged)
  Q_PROPERTY(bool showDeleteConfirmation MEMBER showDeleteConfirmation_ NOTIFY
                 showDeleteConfirmationChanged)
  Q_PROPERTY(QString copyFeedback READ copyFeedback NOTIFY copyFeedbackChanged)
  Q_PROPERTY(bool copyFailed READ copyFailed NOTIFY copyFeedbackChanged)
  Q_PROPERTY(QString suggestedFileName READ suggestedFileName NOTIFY entryChanged)

 public:
  TranscriptionDetailModel(std::shared_ptr<TranscriptionEntry> entry, HistoryServices services,
                           QObject* parent = nullptr);
  // A deletion still waiting is carried out now rather than lost.
  ~TranscriptionDetailModel() override;

  const std::shared_ptr<TranscriptionEntry>& entry() const { return entry_; }

  QString title() const;
  QString caption() const;
  QString text() const;
  bool isStarred() const;
  QString starLabel() const;
  QString starTooltip() const;
  QString copyFeedback() const { return copyFeedback_; }
  bool copyFailed() const { return copyFailed_; }
  QString suggestedFileName() const;
  bool deletionPending() const { return pendingDeletion_ != nullptr; }

  Q_INVOKABLE void toggleStar();
  Q_INVOKABLE void beginRename();
  Q_INVOKABLE void saveTitle();
  // Asks the page to leave at once, and deletes the entry 0.3 s later.
  Q_INVOKABLE void deleteEntry();
  Q_INVOKABLE void copy();
  // Writes the shown text to `file` (replacing it whole or not at all). False on failure.
  Q_INVOKABLE bool saveAsTextFile(const QUrl& file);
  // Asks where to save (the application's one save dialog, named after the title and kept above
  // `window`, the window that asked), then saves there; a file that cannot be written is
  // reported to the user.
  Q_INVOKABLE void chooseTextFile(QWindow* window);
  // A mail to no one yet, with the shown text as its body.
  Q_INVOKABLE QUrl emailAddress() const;
  // In the user's mail application, or a word that there is none.
  Q_INVOKABLE void email() const;

 signals:
  void entryChanged();
  void renameDraftChanged();
  void showRenameAlertChanged();
  void showDeleteConfirmationChanged();
  void copyFeedbackChanged();
  void dismissRequested();
  // After the entry was deleted and the deletion saved.
  void entryDeleted();

 private:
  std::string cleanedText() const;
  // The entry was deleted: said in the log, and the caller changes nothing.
  bool entryIsGone() const;
  void saveQuietly();
  void finishDeletion();

  std::shared_ptr<TranscriptionEntry> entry_;
  HistoryServices services_;
  QString renameDraft_;
  bool showRenameAlert_ = false;
  bool showDeleteConfirmation_ = false;
  QString copyFeedback_;
  bool copyFailed_ = false;
  bool deletionRequested_ = false;
  std::unique_ptr<platform::clock::Alarm> pendingDeletion_;
};

}  // namespace sayl
