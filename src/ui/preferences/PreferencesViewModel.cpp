/*
 * The constructor funnels every change signal from the settings, the keyboard handler, the hub,
 * the preview mute and the updater into one coalesced request, so a burst of changes yields a
 * single `changed`. The colour getters hold no cache: each call reads the theme and brightness
 * afresh from settings. The two setters store and signal only when the value really differs.
 */
#include "ui/preferences/PreferencesViewModel.h"

#include "app/AppUpdater.h"
#include "app/KeyboardHandler.h"
#include "app/SettingsManager.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "ui/common/ThemeColors.h"


namespace tv::ui {

PreferencesViewModel::PreferencesViewModel(const PanelServices& services, QObject* parent)
    : QObject(parent), services_(services)
{
    // Settings are connected without a check; each other service is optional and skipped when
    // absent.
    auto* settings = services_.settings;
    // The pointers share one initializer list, so every signal added here must have the same
    // member-function type as the others.
    for (auto signal : {&app::SettingsManager::appThemeChanged, &app::SettingsManager::themeBrightnessChanged,
                        &app::SettingsManager::isProjectOutputAlwaysOnTopChanged,
                        &app::SettingsManager::enable10BitRenderingChanged,
                        &app::SettingsManager::autoSaveIntervalChanged,
                        &app::SettingsManager::defaultFadeInDurationChanged,
                        &app::SettingsManager::defaultFadeOutDurationChanged,
                        &app::SettingsManager::defaultIsLoopingChanged,
                        &app::SettingsManager::defaultAutoPlayFiresImmediatelyChanged,
                        &app::SettingsManager::defaultVideoGravityChanged})
        connect(settings, signal, this, &PreferencesViewModel::scheduleChanged);
    if (auto* keyboard = services_.keyboard) {
        for (auto signal : {&app::KeyboardHandler::bindingsChanged, &app::KeyboardHandler::recordingActionChanged,
                            &app::KeyboardHandler::bindingNoticeChanged})
            connect(keyboard, signal, this, &PreferencesViewModel::scheduleChanged);
    }
    if (auto* hub = services_.hub) {
        connect(hub, &playout::PlaylistManager::objectWillChange, this, &PreferencesViewModel::scheduleChanged);
        connect(hub, &playout::PlaylistManager::isShowModeLockedChanged, this, &PreferencesViewModel::scheduleChanged);
        connect(hub, &playout::PlaylistManager::isProjectOutputActiveChanged, this,
                &PreferencesViewModel::scheduleChanged);
        // The preview mute lives on the hub's playback engine, so it is only watched when a hub
        // exists.
        connect(&hub->playbackEngine(), &playout::PlaybackEngine::isPreviewMutedChanged, this,
                &PreferencesViewModel::scheduleChanged);
    }
    if (auto* updater = services_.updater)
        connect(updater, &app::AppUpdater::canCheckForUpdatesChanged, this, &PreferencesViewModel::scheduleChanged);
}

model::AppTheme PreferencesViewModel::theme() const { return services_.settings->appTheme(); }
double PreferencesViewModel::brightness() const { return services_.settings->themeBrightness(); }
// Primary text, divider and dark-scheme come from ui helpers that already give a QColor or flag;
// the model-side colours below go through toQColor.
QColor PreferencesViewModel::primaryTextColor() const { return ui::primaryTextColor(theme(), brightness()); }
QColor PreferencesViewModel::secondaryTextColor() const
{
    return toQColor(model::secondaryTextColor(theme(), brightness()));
}
QColor PreferencesViewModel::dividerColor() const { return ui::dividerColor(theme(), brightness()); }
QColor PreferencesViewModel::panelColor() const { return toQColor(model::panelColor(theme(), brightness())); }
QColor PreferencesViewModel::backgroundColor() const
{
    return toQColor(model::backgroundColor(theme(), brightness()));
}
bool PreferencesViewModel::isDarkScheme() const { return ui::isDarkScheme(theme(), brightness()); }

void PreferencesViewModel::setSelectedCategory(std::optional<PreferenceCategory> category)
{
    // Reselecting the same category, or none after none, emits nothing, so the window does not
    // rebuild the pane it already shows.
    if (category == selectedCategory_)
        return;
    selectedCategory_ = category;
    Q_EMIT selectedCategoryChanged();
}

void PreferencesViewModel::setShortcutSearchQuery(const QString& query)
{
    if (query == shortcutSearchQuery_)
        return;
    shortcutSearchQuery_ = query;
    Q_EMIT shortcutSearchQueryChanged();
}

void PreferencesViewModel::scheduleChanged()
{
    // Requests arriving before the refresh runs merge, so a brightness drag repaints the window
    // once per turn, not once per signal.
    changedSoon_.request();
}

}  // namespace tv::ui
