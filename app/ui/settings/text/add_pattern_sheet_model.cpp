#include "app/ui/settings/text/add_pattern_sheet_model.h"

#include "app/history/cloud_settings_sync.h"
#include "app/text/text_cleanup_manager.h"
#include "app/ui/settings/text/explicit_save.h"
#include "app/ui/settings/text/pattern_preview.h"

namespace sayl {

AddPatternSheetModel::AddPatternSheetModel(QObject* parent) : QObject(parent) { reset(); }

QObject* AddPatternSheetModel::managerObject() const { return manager_.data(); }

void AddPatternSheetModel::setManagerObject(QObject* object) {
  setManager(qobject_cast<TextCleanupManager*>(object));
}

void AddPatternSheetModel::setManager(TextCleanupManager* manager) {
  if (manager_ == manager) return;
  manager_ = manager;
  emit managerChanged();
}

QObject* AddPatternSheetModel::cloudSyncObject() const { return cloudSync_.data(); }

void AddPatternSheetModel::setCloudSyncObject(QObject* object) {
  setCloudSync(qobject_cast<CloudSettingsSync*>(object));
}

void AddPatternSheetModel::setCloudSync(CloudSettingsSync* cloudSync) {
  if (cloudSync_ == cloudSync) return;
  cloudSync_ = cloudSync;
  emit managerChanged();
}

void AddPatternSheetModel::setPattern(const QString& pattern) {
  if (pattern_ == pattern) return;
  pattern_ = pattern;
  recompute();
}

void AddPatternSheetModel::setTestText(const QString& text) {
  if (testText_ == text) return;
  testText_ = text;
  recompute();
}

void AddPatternSheetModel::recompute() {
  const std::string pattern = pattern_.toStdString();
  isValid_ = isValidCleanupPattern(pattern);
  preview_ = QString::fromStdString(patternPreview(pattern, testText_.toStdString()));
  emit changed();
}

bool AddPatternSheetModel::add() {
  if (!isValid_ || !manager_) return false;
  manager_->addCustomRule(pattern_.toStdString());
  writeTextSettingsNow(manager_, cloudSync_);
  return true;
}

void AddPatternSheetModel::reset() {
  pattern_.clear();
  testText_ = QString::fromUtf8(kPatternSheetSample.data(),
                                static_cast<qsizetype>(kPatternSheetSample.size()));
  recompute();
}

}  // namespace sayl
