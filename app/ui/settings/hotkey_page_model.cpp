#include "app/ui/settings/hotkey_page_model.h"

#include <QVariantMap>

#include <optional>
#include <string>

#include "app/settings/settings_manager.h"
#include "app/ui/settings/hotkey_display.h"

namespace sayl {
namespace {

// The one modifier of a modifier-only hot key, when the side picker applies to it: fn has no
// sides on any keyboard.
std::optional<Modifier> pickableModifier(const HotKey& hotkey) {
  if (hotkey.key || hotkey.modifiers.modifiers.size() != 1) return std::nullopt;
  const Modifier only = *hotkey.modifiers.modifiers.begin();
  if (only.kind == Modifier::Kind::fn) return std::nullopt;
  return only;
}

QString hotkeyPageText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

HotkeyPageModel::HotkeyPageModel(QObject* parent) : QObject(parent) {}

QObject* HotkeyPageModel::settingsObject() const { return settings_; }

void HotkeyPageModel::setSettingsObject(QObject* object) {
  auto* settings = qobject_cast<SettingsManager*>(object);
  if (settings == settings_) return;
  if (settings_) disconnect(settings_, nullptr, this, nullptr);
  settings_ = settings;
  if (settings_) {
    connect(settings_, &SettingsManager::hotkeyChanged, this, &HotkeyPageModel::changed);
    connect(settings_, &SettingsManager::minimumKeyTimeChanged, this, &HotkeyPageModel::changed);
  }
  emit changed();
}

bool HotkeyPageModel::sidePickerShown() const {
  return settings_ && pickableModifier(settings_->hotkey()).has_value();
}

QString HotkeyPageModel::sidePickerLabel() const {
  const auto modifier = settings_ ? pickableModifier(settings_->hotkey()) : std::nullopt;
  if (!modifier) return {};
  return hotkeyPageText("Which " + std::string(keyName(modifier->kind)) + " Key");
}

QVariantList HotkeyPageModel::sideOptions() const {
  const auto modifier = settings_ ? pickableModifier(settings_->hotkey()) : std::nullopt;
  if (!modifier) return {};
  const QString symbol = hotkeyPageText(keyName(modifier->kind));
  return {
      QVariantMap{{QStringLiteral("text"), QStringLiteral("Left ") + symbol},
                  {QStringLiteral("value"), QStringLiteral("left")}},
      QVariantMap{{QStringLiteral("text"), QStringLiteral("Either")},
                  {QStringLiteral("value"), QStringLiteral("either")}},
      QVariantMap{{QStringLiteral("text"), QStringLiteral("Right ") + symbol},
                  {QStringLiteral("value"), QStringLiteral("right")}},
  };
}

QString HotkeyPageModel::side() const {
  const auto modifier = settings_ ? pickableModifier(settings_->hotkey()) : std::nullopt;
  return modifier ? hotkeyPageText(rawValue(modifier->side)) : QString();
}

bool HotkeyPageModel::doubleTapOnlyShown() const {
  return settings_ && settings_->hotkey().key.has_value();
}

QString HotkeyPageModel::minimumKeyTimeCaption() const {
  return settings_ ? minimumKeyTimeCaption(settings_->minimumKeyTime(), QLocale()) : QString();
}

QString HotkeyPageModel::minimumKeyTimeCaption(double seconds, const QLocale& locale) {
  return locale.toString(seconds, 'f', 2) +
         QStringLiteral("s \u2014 presses shorter than this are ignored");
}

void HotkeyPageModel::chooseSide(const QString& side) {
  if (!settings_) return;
  const auto chosen = modifierSideFromRawValue(side.toStdString());
  HotKey hotkey = settings_->hotkey();
  const auto modifier = pickableModifier(hotkey);
  if (!chosen || !modifier) return;
  hotkey.modifiers = hotkey.modifiers.withSide(modifier->kind, *chosen);
  // The setter saves the hot key in every case.
  settings_->setHotkey(hotkey);
}

}  // namespace sayl
