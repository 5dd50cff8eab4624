#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/ui/history/history_sections.h"
#include "app/ui/history/history_services.h"
#include "platform/uuid/uuid.h"

namespace platform::desktop {
class Pasteboard;
}

namespace sayl {

class TranscriptionDetailModel;

// The history list: every stored entry, newest first, filtered, searched and sorted into the
// starred section and the date sections, one row per visible entry. Follows the store: every
// save of the history context, and every change of the user's cleanup settings, redraws it.
// Deleting and starring go straight to the context. Main thread only.
//
// QML makes it with no arguments and hands it the window's `dictationCoordinator` (the store
// and the cleanup settings) and `modelManager` (model names).
class HistoryViewModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(QObject* coordinator READ coordinator WRITE setCoordinator NOTIFY servicesChanged)
  Q_PROPERTY(QObject* modelManager READ modelManager WRITE setModelManager NOTIFY servicesChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filterChanged)
  Q_PROPERTY(QString modeFilter READ modeFilter WRITE setModeFilter NOTIFY filterChanged)
  Q_PROPERTY(
      bool showStarredOnly READ showStarredOnly WRITE setShowStarredOnly NOTIFY filterChanged)
  Q_PROPERTY(bool hasActiveFilters READ hasActiveFilters NOTIFY filterChanged)
  Q_PROPERTY(QVariantList modeFilters READ modeFilters CONSTANT)
  Q_PROPERTY(QVariantList filterChips READ filterChips NOTIFY filterChanged)
  // "empty" (the store holds nothing), "noMatch" or "list".
  Q_PROPERTY(QString contentState READ contentState NOTIFY rowsChanged)
  // In the no-match state: whether a search (rather than the filters) found nothing.
  Q_PROPERTY(bool searchFoundNothing READ searchFoundNothing NOTIFY rowsChanged)
  Q_PROPERTY(QStringList selection READ selection NOTIFY selectionChanged)
  Q_PROPERTY(bool showDeleteConfirmation READ showDeleteConfirmation NOTIFY deletionChanged)
  Q_PROPERTY(QString deleteTitle READ deleteTitle NOTIFY deletionChanged)
  Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY deletionChanged)
  Q_PROPERTY(QObject* detail READ detail NOTIFY detailChanged)
  Q_PROPERTY(QString copyFeedback READ copyFeedback NOTIFY copyFeedbackChanged)
  Q_PROPERTY(bool copyFailed READ copyFailed NOTIFY copyFeedbackChanged)

 public:
  enum Role {
    EntryIdRole = Qt::UserRole + 1,
    DisplayTextRole,
    IsDictationRole,
    IsStarredRole,
    SectionRole,
    IsSelectedRole,
  };

  explicit HistoryViewModel(QObject* parent = nullptr);
  ~HistoryViewModel() override;

  // Binds the model to its services (tests; QML goes through the coordinator).
  void setServices(HistoryServices services);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QObject* coordinator() const { return coordinator_; }
  void setCoordinator(QObject* coordinator);
  QObject* modelManager() const { return modelManager_; }
  void setModelManager(QObject* modelManager);

  QString searchText() const { return QString::fromStdString(filter_.searchText); }
  void setSearchText(const QString& text);
  QString modeFilter() const;
  void setModeFilter(const QString& rawValue);
  bool showStarredOnly() const { return filter_.starredOnly; }
  void setShowStarredOnly(bool value);
  bool hasActiveFilters() const { return filter_.hasActiveFilters(); }
  QVariantList modeFilters() const;
  QVariantList filterChips() const;

  QString contentState() const;
  bool searchFoundNothing() const;
  const HistorySections& sections() const { return sections_; }

  QStringList selection() const;
  bool showDeleteConfirmation() const { return showDeleteConfirmation_; }
  QString deleteTitle() const;
  QString deleteMessage() const;
  QObject* detail() const;
  TranscriptionDetailModel* detailModel() const { return detail_; }
  QString copyFeedback() const { return copyFeedback_; }
  bool copyFailed() const { return copyFailed_; }

  // Selection by clicks on rows: a plain click selects the row alone, a toggling one (Ctrl)
  // adds or removes it, an extending one (Shift) selects the rows from the last clicked one.
  Q_INVOKABLE void clickRow(int row, bool toggle, bool extend);
  Q_INVOKABLE void clearSelection();
  Q_INVOKABLE void clearFilters();

  // The context menu for a click on the row of `clickedId` (empty: outside the rows): the
  // identifiers it acts on and its items' texts.
  Q_INVOKABLE QVariantMap contextMenu(const QString& clickedId) const;
  // Double click or Return: opens one entry of the selection.
  Q_INVOKABLE void openSelection();
  Q_INVOKABLE void openEntry(const QString& id);
  Q_INVOKABLE void closeDetail();
  // The Delete key: asks to delete the selection; nothing when nothing is selected.
  Q_INVOKABLE void deleteSelection();
  Q_INVOKABLE void requestDeletion(const QStringList& ids);
  Q_INVOKABLE void confirmDeletion();
  Q_INVOKABLE void cancelDeletion();
  Q_INVOKABLE void deleteEntries(const QStringList& ids);
  Q_INVOKABLE void copyEntries(const QStringList& ids);
  Q_INVOKABLE void setStarred(const QStringList& ids, bool starred);

  // Reads the store and the filters afresh.
  Q_INVOKABLE void refresh();

 signals:
  void servicesChanged();
  void filterChanged();
  void rowsChanged();
  void selectionChanged();
  void deletionChanged();
  void detailChanged();
  void copyFeedbackChanged();

 private:
  struct Row {
    EntryHandle entry;
    QString section;
  };

  void bindCoordinator();
  std::vector<EntryHandle> entriesForIds(const std::set<platform::Uuid>& ids) const;
  std::set<platform::Uuid> idsOf(const QStringList& ids) const;
  void saveQuietly();
  void setSelection(std::set<platform::Uuid> selection);

  HistoryServices services_;
  std::unique_ptr<platform::desktop::Pasteboard> ownPasteboard_;
  QPointer<QObject> coordinator_;
  QPointer<QObject> modelManager_;
  HistoryFilter filter_;
  std::vector<EntryHandle> entries_;  // the live query: every entry, newest first
  HistorySections sections_;
  std::vector<Row> rows_;
  std::set<platform::Uuid> selection_;
  int anchorRow_ = -1;
  std::set<platform::Uuid> pendingDeletionIds_;
  bool showDeleteConfirmation_ = false;
  TranscriptionDetailModel* detail_ = nullptr;
  QString copyFeedback_;
  bool copyFailed_ = false;
  std::vector<QMetaObject::Connection> serviceConnections_;
};

}  // namespace sayl
