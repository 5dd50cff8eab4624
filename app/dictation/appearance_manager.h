#pragma once

#include <QObject>

#include "app/dictation/appearance_preference.h"
#include "platform/desktop/appearance.h"
#include "platform/store/user_defaults.h"

namespace sayl {

// Holds the user's appearance choice, keeps it in the user defaults and applies it to the whole
// application. Main thread only.
class AppearanceManager : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* storageKey = "appearancePreference";

  // Reads the stored choice; does not apply it (the start-up does, once the application exists).
  AppearanceManager(platform::store::UserDefaults& defaults,
                    platform::desktop::ApplicationAppearance& appearance,
                    QObject* parent = nullptr);

  AppearancePreference preference() const { return preference_; }
  // A change is stored and applied; the same value again does nothing.
  void setPreference(AppearancePreference preference);

  void apply();

 Q_SIGNALS:
  void preferenceChanged();

 private:
  platform::store::UserDefaults& defaults_;
  platform::desktop::ApplicationAppearance& appearance_;
  AppearancePreference preference_;
};

}  // namespace sayl
