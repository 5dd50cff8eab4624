#include "app/ui/ui_types.h"

#include <QtQml>

#include "app/ui/design/component_texts.h"
#include "app/ui/design/glyph_catalog.h"
#include "app/ui/design/orb_frames.h"
#include "app/ui/design/palette_tokens.h"
#include "app/ui/design/window_overflow.h"
#include "app/ui/history/changelog_model.h"
#include "app/ui/history/history_types.h"
#include "app/ui/indicator/indicator_model.h"
#include "app/ui/indicator/indicator_style_preview.h"
#include "app/ui/motion/ambient_clock.h"
#include "app/ui/motion/desktop_accessibility.h"
#include "app/ui/motion/motion_tokens.h"
#include "app/ui/motion/timed_transition.h"
#include "app/ui/settings/diagnostics/diagnostics_view_model.h"
#include "app/ui/settings/general/general_settings_view_model.h"
#include "app/ui/settings/hotkey_page_model.h"
#include "app/ui/settings/hotkey_recorder.h"
#include "app/ui/settings/models_page_model.h"
#include "app/ui/settings/permissions_page_model.h"
#include "app/ui/settings/text/add_pattern_sheet_model.h"
#include "app/ui/settings/text/text_cleanup_settings_view_model.h"
#include "app/ui/setup/setup_view_model.h"
#include "app/ui/visualizer/level_display_item.h"
#include "app/version.h"

namespace sayl {
namespace {

template <typename T>
void registerSharedSingleton(const char* module, const char* name, T* instance) {
  qmlRegisterSingletonType<T>(module, 1, 0, name, [instance](QQmlEngine*, QJSEngine*) -> QObject* {
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
  });
}

}  // namespace

DesktopAccessibility& sharedDesktopAccessibility() {
  static DesktopAccessibility* const instance = new DesktopAccessibility();
  return *instance;
}

void registerUiTypes() {
  static const bool registered = [] {
    DesktopAccessibility& accessibility = sharedDesktopAccessibility();
    AmbientClock::setSharedAccessibility(&accessibility);
    // Singletons live for the rest of the process, as the views that read them may.
    static PaletteTokens* const palette = new PaletteTokens(&accessibility);
    static GlyphCatalog* const glyphs = new GlyphCatalog();
    constexpr const char* kModule = "Sayl.Ui";
    // Every engine (each window has its own) shares the one instance, which none of them owns.
    registerSharedSingleton(kModule, "Accessibility", &accessibility);
    // Not "Palette": QtQuick has a type of that name, which would shadow ours.
    registerSharedSingleton(kModule, "SaylPalette", palette);
    registerSharedSingleton(kModule, "Glyphs", glyphs);
    static ChangelogModel* const changelog = new ChangelogModel(QString::fromLatin1(kAppVersion));
    registerSharedSingleton(kModule, "Changelog", changelog);
    static OrbFrames* const orbFrames = new OrbFrames();
    registerSharedSingleton(kModule, "OrbFrames", orbFrames);
    static ComponentTexts* const componentTexts = new ComponentTexts();
    registerSharedSingleton(kModule, "ComponentTexts", componentTexts);
    static WindowHelpers* const windowHelpers = new WindowHelpers();
    registerSharedSingleton(kModule, "WindowHelpers", windowHelpers);
    static MotionTokens* const motion = new MotionTokens();
    registerSharedSingleton(kModule, "Motion", motion);
    registerHistoryTypes(kModule);
    qmlRegisterType<AmbientClock>(kModule, 1, 0, "AmbientClock");
    qmlRegisterType<TimedTransition>(kModule, 1, 0, "TimedTransition");
    qmlRegisterType<LevelDisplayItem>(kModule, 1, 0, "LevelDisplay");
    qmlRegisterType<LiveMeterChannel>(kModule, 1, 0, "LiveMeterChannel");
    qmlRegisterUncreatableType<IndicatorModel>(kModule, 1, 0, "IndicatorModel",
                                               QStringLiteral("Given by the indicator window"));
    qmlRegisterType<IndicatorStylePreview>(kModule, 1, 0, "IndicatorStylePreviewModel");
    qmlRegisterType<ModelsPageModel>(kModule, 1, 0, "ModelsPageModel");
    qmlRegisterType<HotkeyPageModel>(kModule, 1, 0, "HotkeyPageModel");
    qmlRegisterType<HotkeyRecorder>(kModule, 1, 0, "HotkeyRecorder");
    qmlRegisterType<PermissionsPageModel>(kModule, 1, 0, "PermissionsPageModel");
    qmlRegisterType<SetupViewModel>(kModule, 1, 0, "SetupViewModel");
    qmlRegisterType<DiagnosticsViewModel>(kModule, 1, 0, "DiagnosticsViewModel");
    qmlRegisterType<GeneralSettingsViewModel>(kModule, 1, 0, "GeneralSettingsViewModel");
    qmlRegisterType<TextCleanupSettingsViewModel>(kModule, 1, 0, "TextCleanupSettingsViewModel");
    qmlRegisterType<AddPatternSheetModel>(kModule, 1, 0, "AddPatternSheetModel");
    return true;
  }();
  (void)registered;
}

}  // namespace sayl
