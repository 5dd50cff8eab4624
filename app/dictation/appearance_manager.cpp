#include "app/dictation/appearance_manager.h"

#include <string>

namespace sayl {
namespace {

// "system" and anything unknown follow the desktop.
AppearancePreference storedPreference(const platform::store::UserDefaults& defaults) {
  const std::optional<std::string> raw = defaults.stringForKey(AppearanceManager::storageKey);
  if (!raw) return AppearancePreference::system;
  return appearancePreferenceFromRawValue(*raw).value_or(AppearancePreference::system);
}

}  // namespace

AppearanceManager::AppearanceManager(platform::store::UserDefaults& defaults,
                                     platform::desktop::ApplicationAppearance& appearance,
                                     QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      appearance_(appearance),
      preference_(storedPreference(defaults)) {}

void AppearanceManager::setPreference(AppearancePreference preference) {
  if (preference == preference_) return;
  preference_ = preference;
  Q_EMIT preferenceChanged();
  defaults_.set(storageKey, std::string(rawValue(preference)));
  apply();
}

void AppearanceManager::apply() {
  using platform::desktop::ColorScheme;
  switch (preference_) {
    case AppearancePreference::system:
      appearance_.setForcedScheme(std::nullopt);
      return;
    case AppearancePreference::light:
      appearance_.setForcedScheme(ColorScheme::light);
      return;
    case AppearancePreference::dark:
      appearance_.setForcedScheme(ColorScheme::dark);
      return;
  }
}

}  // namespace sayl
