#include "app/ui/history/changelog_model.h"

#include <QStringList>
#include <QVariantMap>

#include "app/ui/history/changelog_entries.h"

namespace sayl {

ChangelogModel::ChangelogModel(QString currentVersion, QObject* parent)
    : QObject(parent), currentVersion_(std::move(currentVersion)) {}

QVariantList ChangelogModel::entries() const {
  QVariantList list;
  for (const ChangelogEntry& entry : changelogEntries()) {
    QStringList changes;
    for (const std::string& change : entry.changes) changes << QString::fromStdString(change);
    const QString version = QString::fromStdString(entry.version);
    list << QVariantMap{
        {QStringLiteral("version"), version},
        {QStringLiteral("date"), QString::fromStdString(entry.date)},
        {QStringLiteral("changes"), changes},
        {QStringLiteral("isCurrent"), !currentVersion_.isEmpty() && version == currentVersion_}};
  }
  return list;
}

}  // namespace sayl
