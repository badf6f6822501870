/*
 * Keeps one patch-bay window's selected output in step with the routing manager. The constructor
 * picks a starting selection and writes it through, canvasDisplaysChanged clamps it to the new
 * output count, and the settings' theme signals are relayed queued as themeChanged. Both
 * collaborators are held as QPointers, so validSelection and clampToOutputs check the routing
 * manager still exists before reading it.
 */
#include "ui/patchbay/OutputPatchBayViewModel.h"

#include "app/SettingsManager.h"
#include "output/OutputRoutingManager.h"

namespace tv::ui {

OutputPatchBayViewModel::OutputPatchBayViewModel(output::OutputRoutingManager& routing,
                                                 app::SettingsManager* settings, QObject* parent)
    : QObject(parent), routing_(&routing), settings_(settings)
{
    // Starting choice: the routing manager's selected index when it lies in [0, count), otherwise
    // 0 when any output exists, otherwise none; e.g. selected 5 with 3 outputs gives 0, not 2.
    const qint64 selected = routing.selectedScreenIndex();
    const qint64 count = routing.canvasDisplays().size();
    std::optional<qint64> initial;
    if (selected >= 0 && selected < count)
        initial = selected;
    else if (count > 0)
        initial = 0;
    // Opening the window writes the initial selection once, even unchanged.
    setSelectedOutputIndex(initial);
    // The routing manager announces after storing, so the count is the new one.
    connect(&routing, &output::OutputRoutingManager::canvasDisplaysChanged, this,
            &OutputPatchBayViewModel::clampToOutputs);
    // Queued, so themeChanged reaches the views on a later turn of the event loop.
    if (settings) {
        connect(settings, &app::SettingsManager::appThemeChanged, this, &OutputPatchBayViewModel::themeChanged,
                Qt::QueuedConnection);
        connect(settings, &app::SettingsManager::themeBrightnessChanged, this,
                &OutputPatchBayViewModel::themeChanged, Qt::QueuedConnection);
    }
}

void OutputPatchBayViewModel::setSelectedOutputIndex(std::optional<qint64> index)
{
    // A nullopt is stored but not written through, so the routing manager keeps its previous
    // selected screen.
    selectedOutputIndex_ = index;
    if (index && routing_)
        routing_->setSelectedScreenIndex(*index);
    Q_EMIT selectedOutputIndexChanged();
}

std::optional<qint64> OutputPatchBayViewModel::validSelection() const
{
    if (!selectedOutputIndex_ || !routing_)
        return std::nullopt;
    const qint64 i = *selectedOutputIndex_;
    // Both bounds are checked here because the setter accepts any value, negative ones included.
    if (i < 0 || i >= routing_->canvasDisplays().size())
        return std::nullopt;
    return i;
}

output::OutputRoutingManager* OutputPatchBayViewModel::routing() const
{
    return routing_;
}

PatchBayColors OutputPatchBayViewModel::colors() const
{
    // With no settings the colours are the dark theme at brightness 0.
    if (!settings_)
        return patchBayColors(model::AppTheme::darkMode, 0);
    return patchBayColors(settings_->appTheme(), settings_->themeBrightness());
}

void OutputPatchBayViewModel::clampToOutputs()
{
    if (!routing_ || !selectedOutputIndex_)
        return;
    const qint64 count = routing_->canvasDisplays().size();
    // Only an index at or past the count is pulled down; e.g. index 4 with 3 outputs becomes 2,
    // and with no outputs the selection is cleared. A negative index is left alone.
    if (*selectedOutputIndex_ < count)
        return;
    setSelectedOutputIndex(count > 0 ? std::optional<qint64>(count - 1) : std::nullopt);
}

}  // namespace tv::ui
