#include "app/ui/design/glyph_catalog.h"

#include <utility>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

// Each system symbol the views use, and the symbolic icon (copied into the resources at build
// time, see the design folder's CMakeLists.txt) or our own picture that draws it. The table is
// sized by its entries, so an added symbol can never leave an empty entry behind.
constexpr std::pair<const char*, const char*> kSystemSymbols[] = {
    {"waveform", "symbols/audio-input-microphone-symbolic.svg"},
    {"mic.fill", "symbols/audio-input-microphone-symbolic.svg"},
    {"stop.fill", "symbols/media-playback-stop-symbolic.svg"},
    {"xmark", "symbols/window-close-symbolic.svg"},
    {"doc.on.doc", "symbols/edit-copy-symbolic.svg"},
    {"square.and.arrow.up", "symbols/send-to-symbolic.svg"},
    {"clock.arrow.circlepath", "symbols/document-open-recent-symbolic.svg"},
    {"gearshape", "symbols/emblem-system-symbolic.svg"},
    {"chevron.left", "symbols/go-previous-symbolic.svg"},
    {"trash", "symbols/user-trash-symbolic.svg"},
    {"star", "symbols/non-starred-symbolic.svg"},
    {"star.fill", "symbols/starred-symbolic.svg"},
    {"magnifyingglass", "symbols/system-search-symbolic.svg"},
    {"exclamationmark.triangle", "symbols/dialog-warning-symbolic.svg"},
    {"exclamationmark.circle.fill", "symbols/emblem-important-symbolic.svg"},
    {"checkmark", "symbols/object-select-symbolic.svg"},
    {"doc.text", "symbols/text-x-generic-symbolic.svg"},
    {"pencil", "symbols/document-edit-symbolic.svg"},
    {"ellipsis.circle", "symbols/view-more-horizontal-symbolic.svg"},
    // The icon theme has no funnel, tray, ringed cross or struck-out star.
    {"line.3.horizontal.decrease.circle", "glyphs/line.3.horizontal.decrease.circle.svg"},
    {"line.3.horizontal.decrease.circle.fill", "glyphs/line.3.horizontal.decrease.circle.fill.svg"},
    {"tray.full", "glyphs/tray.full.svg"},
    {"xmark.circle", "glyphs/xmark.circle.svg"},
    {"star.slash", "glyphs/star.slash.svg"},
    {"character.cursor.ibeam", "symbols/insert-text-symbolic.svg"},
    {"lock.shield", "symbols/security-high-symbolic.svg"},
    {"keyboard", "symbols/input-keyboard-symbolic.svg"},
    {"mic.badge.plus", "symbols/audio-input-microphone-symbolic.svg"},
    {"command", "symbols/preferences-desktop-keyboard-shortcuts-symbolic.svg"},
    {"lock", "symbols/system-lock-screen-symbolic.svg"},
    {"hand.tap", "symbols/input-touchpad-symbolic.svg"},
    {"timer", "symbols/alarm-symbolic.svg"},
    {"accessibility", "symbols/preferences-desktop-accessibility-symbolic.svg"},
    {"checkmark.circle.fill", "symbols/emblem-ok-symbolic.svg"},
    {"arrow.down.circle", "symbols/folder-download-symbolic.svg"},
    {"scope", "symbols/find-location-symbolic.svg"},
    {"bolt", "symbols/media-flash-symbolic.svg"},
    {"option", "symbols/preferences-desktop-keyboard-shortcuts-symbolic.svg"},
    {"character.book.closed", "symbols/accessories-dictionary-symbolic.svg"},
    {"power", "symbols/system-shutdown-symbolic.svg"},
    {"dock.rectangle", "symbols/view-app-grid-symbolic.svg"},
    {"circle.lefthalf.filled", "symbols/display-brightness-symbolic.svg"},
    {"mic", "symbols/audio-input-microphone-symbolic.svg"},
    {"arrow.clockwise", "symbols/view-refresh-symbolic.svg"},
    {"airpods", "symbols/audio-headphones-symbolic.svg"},
    {"speaker.wave.1", "symbols/audio-volume-low-symbolic.svg"},
    {"speaker.wave.2", "symbols/audio-volume-medium-symbolic.svg"},
    {"speaker.wave.3", "symbols/audio-volume-high-symbolic.svg"},
    {"music.note", "symbols/audio-x-generic-symbolic.svg"},
    {"doc.on.clipboard", "symbols/edit-paste-symbolic.svg"},
    {"plus.circle", "symbols/list-add-symbolic.svg"},
    {"arrow.right", "symbols/go-next-symbolic.svg"},
    {"sparkles", "glyphs/sayl.sparkles.svg"},
};

const platform::log::Logger& glyphLogger() {
  static const platform::log::Logger instance(std::string(platform::log::kAppSubsystem), "Glyphs");
  return instance;
}

}  // namespace

QUrl GlyphCatalog::glyphImage(const QString& name) {
  // The prefix is matched exactly: "Sayl.history" is a system symbol's name.
  if (name.startsWith(QLatin1String("sayl."))) {
    return QUrl(QStringLiteral("qrc:/ui/design/glyphs/") + name + QStringLiteral(".svg"));
  }
  for (const auto& [symbol, file] : kSystemSymbols) {
    if (name == QLatin1String(symbol)) {
      return QUrl(QStringLiteral("qrc:/ui/design/") + QLatin1String(file));
    }
  }
  glyphLogger().error("No picture for the system symbol %{public}s", name.toStdString());
  return {};
}

}  // namespace sayl
