#include "app/ui/history/history_view_model.h"

#include <algorithm>
#include <utility>

#include "app/dictation/dictation_coordinator.h"
#include "app/history/history_container.h"
#include "app/history/history_context.h"
#include "app/history/transcription_entry.h"
#include "app/text/text_cleanup_manager.h"
#include "app/transcription/model_manager.h"
#include "app/ui/history/cleanup_changes.h"
#include "app/ui/history/history_view_logger.h"
#include "app/ui/history/transcription_detail_model.h"
#include "app/ui/main/transcript_copy.h"
#include "platform/clock/clock.h"
#include "platform/desktop/qt/qt_pasteboard.h"
#include "platform/store/store_error.h"

namespace sayl {
namespace {

QString idText(const platform::Uuid& id) { return QString::fromStdString(id.uuidString()); }

QString countedLabel(const char* single, const char* prefix, const char* suffix,
                     std::size_t count) {
  if (count < 2) return QString::fromUtf8(single);
  return QString::fromUtf8(prefix) + QString::number(count) + QString::fromUtf8(suffix);
}

}  // namespace

HistoryViewModel::HistoryViewModel(QObject* parent) : QAbstractListModel(parent) {}

HistoryViewModel::~HistoryViewModel() = default;

void HistoryViewModel::setServices(HistoryServices services) {
  for (const auto& connection : serviceConnections_) disconnect(connection);
  serviceConnections_.clear();
  services_ = std::move(services);
  if (services_.context) {
    serviceConnections_.push_back(
        connect(services_.context, &HistoryContext::saved, this, &HistoryViewModel::refresh));
  }
  if (services_.cleanup) {
    for (auto& connection : onCleanupChange(*services_.cleanup, this, [this] { refresh(); })) {
      serviceConnections_.push_back(std::move(connection));
    }
  }
  refresh();
}

void HistoryViewModel::setCoordinator(QObject* coordinator) {
  if (coordinator_ == coordinator) return;
  coordinator_ = coordinator;
  bindCoordinator();
  emit servicesChanged();
}

void HistoryViewModel::setModelManager(QObject* modelManager) {
  if (modelManager_ == modelManager) return;
  modelManager_ = modelManager;
  bindCoordinator();
  emit servicesChanged();
}

void HistoryViewModel::bindCoordinator() {
  auto* coordinator = qobject_cast<DictationCoordinator*>(coordinator_.data());
  if (!coordinator) {
    if (coordinator_) historyViewLogger().error("The history was given no dictation coordinator");
    return;
  }
  HistoryServices services;
  services.context = &coordinator->modelContainer().mainContext();
  services.cleanup = &coordinator->textCleanupManager();
  if (!ownPasteboard_) ownPasteboard_ = std::make_unique<platform::desktop::QtPasteboard>();
  services.pasteboard = ownPasteboard_.get();
  services.clock = &platform::clock::suspendingClock();
  if (auto* models = qobject_cast<ModelManager*>(modelManager_.data())) {
    QPointer<QObject> guard(models);
    services.modelDisplayName = [guard, models](const std::string& name) {
      return guard ? models->displayName(name) : name;
    };
  }
  setServices(std::move(services));
}

int HistoryViewModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant HistoryViewModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case EntryIdRole:
      return idText(row.entry->id());
    case Qt::DisplayRole:
    case DisplayTextRole:
      // Cleaned when asked for, so only the rows a view shows pay for the cleanup.
      return services_.cleanup
                 ? QString::fromStdString(historyRowText(*row.entry, *services_.cleanup))
                 : QString::fromStdString(row.entry->text());
    case IsDictationRole:
      return row.entry->isDictation();
    case IsStarredRole:
      return row.entry->isStarred();
    case SectionRole:
      return row.section;
    case IsSelectedRole:
      return selection_.contains(row.entry->id());
    default:
      return {};
  }
}

QHash<int, QByteArray> HistoryViewModel::roleNames() const {
  return {{EntryIdRole, "entryId"},         {DisplayTextRole, "displayText"},
          {IsDictationRole, "isDictation"}, {IsStarredRole, "isStarred"},
          {SectionRole, "section"},         {IsSelectedRole, "isSelected"}};
}

void HistoryViewModel::setSearchText(const QString& text) {
  const std::string value = text.toStdString();
  if (value == filter_.searchText) return;
  filter_.searchText = value;
  emit filterChanged();
  refresh();
}

QString HistoryViewModel::modeFilter() const {
  return QString::fromUtf8(infoOf(filter_.mode).rawValue);
}

void HistoryViewModel::setModeFilter(const QString& rawValue) {
  const auto mode = historyModeFilterFromRawValue(rawValue.toStdString());
  if (!mode || *mode == filter_.mode) return;
  filter_.mode = *mode;
  emit filterChanged();
  refresh();
}

void HistoryViewModel::setShowStarredOnly(bool value) {
  if (value == filter_.starredOnly) return;
  filter_.starredOnly = value;
  emit filterChanged();
  refresh();
}

void HistoryViewModel::clearFilters() {
  if (!filter_.hasActiveFilters()) return;
  filter_.mode = HistoryModeFilter::all;
  filter_.starredOnly = false;
  emit filterChanged();
  refresh();
}

QVariantList HistoryViewModel::modeFilters() const {
  QVariantList list;
  for (const HistoryModeFilterInfo& info : historyModeFilters()) {
    list.push_back(QVariantMap{{QStringLiteral("rawValue"), QString::fromUtf8(info.rawValue)},
                               {QStringLiteral("title"), QString::fromUtf8(info.title)},
                               {QStringLiteral("glyph"), QString::fromUtf8(info.glyph)}});
  }
  return list;
}

QVariantList HistoryViewModel::filterChips() const {
  QVariantList chips;
  if (filter_.mode != HistoryModeFilter::all) {
    const HistoryModeFilterInfo& info = infoOf(filter_.mode);
    chips.push_back(QVariantMap{{QStringLiteral("kind"), QStringLiteral("mode")},
                                {QStringLiteral("label"), QString::fromUtf8(info.title)},
                                {QStringLiteral("glyph"), QString::fromUtf8(info.glyph)}});
  }
  if (filter_.starredOnly) {
    chips.push_back(QVariantMap{{QStringLiteral("kind"), QStringLiteral("starred")},
                                {QStringLiteral("label"), QStringLiteral("Starred")},
                                {QStringLiteral("glyph"), QStringLiteral("star.fill")}});
  }
  return chips;
}

QString HistoryViewModel::contentState() const {
  if (entries_.empty()) return QStringLiteral("empty");
  return rows_.empty() ? QStringLiteral("noMatch") : QStringLiteral("list");
}

bool HistoryViewModel::searchFoundNothing() const {
  return !trimmedSearch(filter_.searchText).empty();
}

void HistoryViewModel::refresh() {
  std::vector<EntryHandle> entries;
  if (services_.context) {
    try {
      entries = services_.context->fetchAll(HistoryContext::Order::newestFirst);
    } catch (const platform::store::StoreError& error) {
      historyViewLogger().error("The history could not be read: %{public}s",
                                std::string(error.what()));
    }
  }
  const DateSectionRule rule(services_.now(), services_.zoneId);
  HistorySections sections = filteredSections(entries, filter_, rule);
  std::vector<Row> rows;
  rows.reserve(sections.visibleCount());
  const auto addRow = [&](const EntryHandle& entry, const QString& section) {
    rows.push_back({entry, section});
  };
  for (const EntryHandle& entry : sections.starred) addRow(entry, QStringLiteral("Starred"));
  for (const auto& group : sections.sections) {
    const QString title = QString::fromStdString(group.title);
    for (const EntryHandle& entry : group.items) addRow(entry, title);
  }
  beginResetModel();
  entries_ = std::move(entries);
  sections_ = std::move(sections);
  rows_ = std::move(rows);
  anchorRow_ = -1;
  endResetModel();
  emit rowsChanged();
  // The open entry was deleted (the whole history cleared, say): back to the list it left.
  if (detail_ && detail_->entry()->isDeleted()) closeDetail();
}

QStringList HistoryViewModel::selection() const {
  QStringList ids;
  for (const platform::Uuid& id : selection_) ids.push_back(idText(id));
  return ids;
}

void HistoryViewModel::setSelection(std::set<platform::Uuid> selection) {
  if (selection == selection_) return;
  selection_ = std::move(selection);
  if (!rows_.empty()) {
    emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1), {IsSelectedRole});
  }
  emit selectionChanged();
}

void HistoryViewModel::clickRow(int row, bool toggle, bool extend) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const platform::Uuid& id = rows_[static_cast<std::size_t>(row)].entry->id();
  std::set<platform::Uuid> selection = selection_;
  if (extend && anchorRow_ >= 0 && anchorRow_ < static_cast<int>(rows_.size())) {
    if (!toggle) selection.clear();
    for (int index = std::min(anchorRow_, row); index <= std::max(anchorRow_, row); ++index) {
      selection.insert(rows_[static_cast<std::size_t>(index)].entry->id());
    }
    setSelection(std::move(selection));
    return;
  }
  if (toggle) {
    if (!selection.erase(id)) selection.insert(id);
  } else {
    selection = {id};
  }
  anchorRow_ = row;
  setSelection(std::move(selection));
}

void HistoryViewModel::clearSelection() { setSelection({}); }

std::set<platform::Uuid> HistoryViewModel::idsOf(const QStringList& ids) const {
  std::set<platform::Uuid> result;
  for (const QString& text : ids) {
    if (const auto id = platform::Uuid::fromString(text.toStdString())) result.insert(*id);
  }
  return result;
}

std::vector<EntryHandle> HistoryViewModel::entriesForIds(
    const std::set<platform::Uuid>& ids) const {
  std::vector<EntryHandle> found;
  for (const EntryHandle& entry : entries_) {
    if (ids.contains(entry->id())) found.push_back(entry);
  }
  return found;
}

QVariantMap HistoryViewModel::contextMenu(const QString& clickedId) const {
  std::set<platform::Uuid> acted;
  if (const auto clicked = platform::Uuid::fromString(clickedId.toStdString())) {
    acted = selection_.contains(*clicked) ? selection_ : std::set<platform::Uuid>{*clicked};
  }
  const std::vector<EntryHandle> entries = entriesForIds(acted);
  QStringList actedIds;
  for (const platform::Uuid& id : acted) actedIds.push_back(idText(id));
  QStringList entryIds;
  for (const EntryHandle& entry : entries) entryIds.push_back(idText(entry->id()));
  const bool allStarred = !entries.empty() && std::ranges::all_of(entries, [](const auto& entry) {
    return entry->isStarred();
  });
  const std::size_t count = entries.size();
  return QVariantMap{
      {QStringLiteral("ids"), actedIds},
      {QStringLiteral("entryIds"), entryIds},
      {QStringLiteral("count"), static_cast<int>(count)},
      {QStringLiteral("canOpen"), count == 1},
      {QStringLiteral("copyText"), countedLabel("Copy", "Copy ", " Entries", count)},
      {QStringLiteral("starText"), allStarred ? QStringLiteral("Unstar") : QStringLiteral("Star")},
      {QStringLiteral("starGlyph"),
       allStarred ? QStringLiteral("star.slash") : QStringLiteral("star")},
      {QStringLiteral("starValue"), !allStarred},
      {QStringLiteral("deleteText"), countedLabel("Delete", "Delete ", " Entries", count)},
  };
}

void HistoryViewModel::openSelection() {
  if (selection_.empty()) return;
  openEntry(idText(*selection_.begin()));
}

void HistoryViewModel::openEntry(const QString& id) {
  const auto parsed = platform::Uuid::fromString(id.toStdString());
  if (!parsed) return;
  const std::vector<EntryHandle> found = entriesForIds({*parsed});
  if (found.empty() || !services_.cleanup) return;
  closeDetail();
  detail_ = new TranscriptionDetailModel(found.front(), services_, this);
  emit detailChanged();
}

QObject* HistoryViewModel::detail() const { return detail_; }

void HistoryViewModel::closeDetail() {
  if (!detail_) return;
  TranscriptionDetailModel* leaving = std::exchange(detail_, nullptr);
  // A page deleted from its own menu leaves before its entry does; it stays until then.
  if (leaving->deletionPending()) {
    connect(leaving, &TranscriptionDetailModel::entryDeleted, leaving, &QObject::deleteLater);
  } else {
    leaving->deleteLater();
  }
  emit detailChanged();
}

void HistoryViewModel::deleteSelection() {
  if (selection_.empty()) return;
  requestDeletion(selection());
}

void HistoryViewModel::requestDeletion(const QStringList& ids) {
  std::set<platform::Uuid> parsed = idsOf(ids);
  if (parsed.empty()) return;
  pendingDeletionIds_ = std::move(parsed);
  showDeleteConfirmation_ = true;
  emit deletionChanged();
}

QString HistoryViewModel::deleteTitle() const {
  return countedLabel("Delete Transcription", "Delete ", " Transcriptions",
                      pendingDeletionIds_.size());
}

QString HistoryViewModel::deleteMessage() const {
  return pendingDeletionIds_.size() < 2
             ? QStringLiteral("This transcription will be permanently deleted.")
             : QStringLiteral("These transcriptions will be permanently deleted.");
}

void HistoryViewModel::confirmDeletion() {
  const std::set<platform::Uuid> ids = std::exchange(pendingDeletionIds_, {});
  showDeleteConfirmation_ = false;
  emit deletionChanged();
  QStringList texts;
  for (const platform::Uuid& id : ids) texts.push_back(idText(id));
  deleteEntries(texts);
}

void HistoryViewModel::cancelDeletion() {
  pendingDeletionIds_.clear();
  showDeleteConfirmation_ = false;
  emit deletionChanged();
}

void HistoryViewModel::saveQuietly() {
  try {
    services_.context->save();
  } catch (const platform::store::StoreError& error) {
    historyViewLogger().error("A change to the history could not be saved: %{public}s",
                              std::string(error.what()));
  }
}

void HistoryViewModel::deleteEntries(const QStringList& ids) {
  const std::set<platform::Uuid> parsed = idsOf(ids);
  const std::vector<EntryHandle> entries = entriesForIds(parsed);
  if (entries.empty()) return;
  for (const EntryHandle& entry : entries) services_.context->remove(entry);
  saveQuietly();
  std::set<platform::Uuid> selection = selection_;
  for (const platform::Uuid& id : parsed) selection.erase(id);
  setSelection(std::move(selection));
  // A failed save announces nothing, yet the entries are gone from the context.
  refresh();
}

void HistoryViewModel::copyEntries(const QStringList& ids) {
  const std::vector<EntryHandle> entries = entriesForIds(idsOf(ids));
  if (entries.empty() || !services_.pasteboard) return;
  std::string text;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    if (index > 0) text += "\n\n";
    text += entries[index]->cleanedText(*services_.cleanup);
  }
  const CopyFeedback feedback = copyTranscript(*services_.pasteboard, text);
  copyFeedback_ = feedback.label;
  copyFailed_ = !feedback.copied;
  emit copyFeedbackChanged();
}

void HistoryViewModel::setStarred(const QStringList& ids, bool starred) {
  const std::vector<EntryHandle> entries = entriesForIds(idsOf(ids));
  if (entries.empty()) return;
  for (const EntryHandle& entry : entries) entry->setIsStarred(starred);
  saveQuietly();
  refresh();
}

}  // namespace sayl
