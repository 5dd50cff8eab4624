#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace sayl {

class CloudSettingsSync;
class TextCleanupManager;

// The sheet that adds a custom cleanup pattern: checks the pattern and previews it on the test
// text at every keystroke, and adds it as typed, written to disk at once with its synced
// document. Every presentation starts afresh. Main thread.
class AddPatternSheetModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(
      QObject* textCleanupManager READ managerObject WRITE setManagerObject NOTIFY managerChanged)
  Q_PROPERTY(QObject* cloudSync READ cloudSyncObject WRITE setCloudSyncObject NOTIFY managerChanged)
  Q_PROPERTY(QString pattern READ pattern WRITE setPattern NOTIFY changed)
  Q_PROPERTY(QString testText READ testText WRITE setTestText NOTIFY changed)
  Q_PROPERTY(bool isValidPattern READ isValidPattern NOTIFY changed)
  Q_PROPERTY(bool showsError READ showsError NOTIFY changed)
  Q_PROPERTY(QString previewText READ previewText NOTIFY changed)

 public:
  explicit AddPatternSheetModel(QObject* parent = nullptr);

  QObject* managerObject() const;
  void setManagerObject(QObject* object);
  void setManager(TextCleanupManager* manager);
  QObject* cloudSyncObject() const;
  void setCloudSyncObject(QObject* object);
  void setCloudSync(CloudSettingsSync* cloudSync);

  QString pattern() const { return pattern_; }
  void setPattern(const QString& pattern);
  QString testText() const { return testText_; }
  void setTestText(const QString& text);

  bool isValidPattern() const { return isValid_; }
  // "Invalid regex pattern" shows for a pattern that is typed and does not compile.
  bool showsError() const { return !pattern_.isEmpty() && !isValid_; }
  QString previewText() const { return preview_; }

  // Adds the pattern as typed, spaces kept; refused while the pattern is not valid. True when
  // the rule was added and the sheet should close.
  Q_INVOKABLE bool add();
  // A fresh sheet: empty pattern, the sample as test text.
  Q_INVOKABLE void reset();

 signals:
  void managerChanged();
  void changed();

 private:
  void recompute();

  QPointer<TextCleanupManager> manager_;
  QPointer<CloudSettingsSync> cloudSync_;
  QString pattern_;
  QString testText_;
  bool isValid_ = false;
  QString preview_;
};

}  // namespace sayl
