/*
 * Builds and keeps current the control bar under the monitors: the active transport view, a GOTO
 * row of seek-to-end buttons, a row of playout toggles, and two tool groups for playlist and
 * output actions. The constructor wires each button straight to the playlist manager, state
 * machine, engine or services. It sends every relevant hub, engine, settings and interface-state
 * signal through scheduleRefresh. refresh then reapplies theme colours, toggle states and
 * enablement, and rebuilds the GOTO buttons only when the presets differ. resizeEvent moves the
 * two tool groups between the main row and a second row when the width gets too small.
 */
#include "ui/monitors/GlobalControlsView.h"

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "compositor/StageCompositorViewModel.h"
#include "model/AppTheme.h"
#include "playout/OutputWindows.h"
#include "playout/PlaybackController.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutStateMachine.h"
#include "playout/WatchFolders.h"
#include "project/CueAdder.h"
#include "project/ProjectFileManager.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/VisualMappingHighlight.h"
#include "ui/monitors/ActionButton.h"
#include "ui/monitors/ActiveTransportView.h"
#include "ui/monitors/ControlsRules.h"
#include "ui/monitors/MonitorStyle.h"
#include "ui/monitors/PanelButton.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv::ui {

namespace {

namespace cr = controls_rules;

QColor surfaceOf(const PanelServices& services)
{
    // The bar's ground colour for the current theme and brightness. paintEvent fills with it, and
    // refresh compares against it to decide whether to repaint.
    return toQColor(model::surfaceColor(services.settings->appTheme(), model::AppThemeBrightness::currentBrightness()));
}

constexpr const char* kSortUndoName = "Sort Playlist by Cue Number";
constexpr const char* kRenumberUndoName = "Renumber Cues";
constexpr double kWaitCueDuration = 2.0;  // seconds
constexpr const char* kNewGroupName = "New Scene";
constexpr const char* kNewCompositionName = "New Composition";

QColor orange() { return {255, 149, 0}; }
QColor purple() { return {175, 82, 222}; }

constexpr int kToolSymbolSize = 12;
constexpr const char* kSymbolProperty = "tvSymbol";
constexpr const char* kSymbolKeyProperty = "tvSymbolKey";

// The button's symbol in `colour`; set again only when either changed (a
// new icon relays the button out).
void setButtonSymbol(QPushButton* button, const QColor& colour)
{
    // Only buttons made by toolButton carry the symbol property; any other button is left
    // untouched.
    const QVariant symbol = button->property(kSymbolProperty);
    if (!symbol.isValid())
        return;
    // The cache key combines the symbol's integer with the colour's ARGB hex, so a theme change
    // that alters the button text colour produces a new key and a recoloured icon.
    const QString key = QString::number(symbol.toInt()) + QLatin1Char('|') + colour.name(QColor::HexArgb);
    if (button->property(kSymbolKeyProperty).toString() == key)
        return;
    button->setProperty(kSymbolKeyProperty, key);
    button->setIcon(SymbolIcon(static_cast<Symbol>(symbol.toInt())).icon(colour, kToolSymbolSize));
}

QPushButton* toolButton(Symbol symbol, const char* caption, const char* tooltip, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    // Storing the symbol on the button lets setButtonSymbol redraw the icon in a new colour later
    // without tracking the symbol separately.
    button->setProperty(kSymbolProperty, static_cast<int>(symbol));
    button->setIconSize(QSize(kToolSymbolSize, kToolSymbolSize));
    button->setToolTip(QString::fromLatin1(tooltip));
    button->setAccessibleName(QString::fromLatin1(caption));
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(monitor_style::font(11));
    // Draws the first icon in the button's current text colour; refresh redraws it when that
    // colour changes.
    setButtonSymbol(button, button->palette().color(QPalette::ButtonText));
    return button;
}

QWidget* dividerLine(QWidget* parent, bool vertical)
{
    auto* line = new QWidget(parent);
    // Auto-fill makes the palette's Window colour, set by setBackground, paint the line. Without
    // it the 1-pixel widget would stay invisible.
    line->setAutoFillBackground(true);
    if (vertical)
        line->setFixedSize(1, 18);
    else
        line->setFixedHeight(1);
    return line;
}

void setBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

}  // namespace

GlobalControlsView::GlobalControlsView(const PanelServices& services, QWidget* parent)
    : QWidget(parent), services_(services)
{
    // hub and machine are references, so the lambdas that capture them by reference refer to the
    // manager and state machine themselves rather than to locals of this constructor. They stay
    // valid after it returns for as long as those objects live.
    playout::PlaylistManager& hub = *services_.hub;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);

    transport_ = new ActiveTransportView(services_, this);
    // Pins the transport view's minimum height to its preferred height, so that the other rows
    // cannot squeeze it.
    transport_->setMinimumHeight(transport_->sizeHint().height());
    column->addWidget(transport_);

    gotoRow_ = new QHBoxLayout;
    gotoRow_->setSpacing(8);
    gotoCaption_ = new QLabel(QStringLiteral("GOTO:"), this);
    gotoCaption_->setFont(monitor_style::font(9, QFont::Bold));
    gotoRow_->addWidget(gotoCaption_);
    // The GOTO buttons go between the caption and this stretch. rebuildGotoButtons inserts them
    // from layout position 1 onward.
    gotoRow_->addStretch(1);
    column->addLayout(gotoRow_);

    divider_ = dividerLine(this, false);
    column->addWidget(divider_);

    auto* mainRow = new QHBoxLayout;
    mainRow->setSpacing(12);
    auto* toggles = new QHBoxLayout;
    toggles->setSpacing(8);
    playout::PlayoutStateMachine& machine = hub.playoutStateMachine();
    // Every toggle gets the same construction: an ActionButton with a colour and pulse flag, whose
    // click runs the given action. It is added to the toggles row in call order, which sets their
    // left-to-right order.
    const auto toggle = [&](const char* title, QColor colour, bool pulses, std::function<void()> press) {
        auto* button = new ActionButton(QString::fromLatin1(title), colour, pulses, this);
        connect(button, &QAbstractButton::clicked, this, std::move(press));
        toggles->addWidget(button);
        return button;
    };
    blackout_ = toggle("BLACKOUT", system_color::red(), false, [&machine] { machine.toggleBlackout(); });
    ftb_ = toggle("FTB", orange(), false, [&machine] { machine.toggleFadeToBlack(); });
    freeze_ = toggle("FREEZE", system_color::blue(), true, [&machine] { machine.toggleFreeze(); });
    mute_ = toggle("MUTE", purple(), false, [&machine] { machine.toggleMute(); });
    autoPlay_ = toggle("AUTO PLAY", system_color::green(), false, [&machine] { machine.toggleAutoPlay(); });
    endAll_ = toggle("END ALL", system_color::red(), false, [&machine] { machine.endAll(); });
    showLock_ = toggle("SHOW LOCK", system_color::grey(), false, [&hub] { hub.toggleShowModeLock(); });
    // The lock's own key; no menu entry carries it, and the shortcut editor
    // refuses it for any other action.
    showLock_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    showLock_->setToolTip(QString::fromUtf8(cr::kShowLockTooltip));
    // Only five toggles have a MIDI action to highlight; AUTO PLAY and SHOW LOCK get none, and
    // without an interface-state controller none are highlighted.
    if (services_.interfaceState) {
        const std::pair<ActionButton*, model::MIDIActionType> mappable[] = {
            {blackout_, model::MIDIActionType::blackout}, {ftb_, model::MIDIActionType::ftb},
            {freeze_, model::MIDIActionType::freeze},     {mute_, model::MIDIActionType::mute},
            {endAll_, model::MIDIActionType::stop}};
        for (const auto& [control, action] : mappable)
            new VisualMappingHighlight(*control, *services_.interfaceState, action);
    }
    mainRow->addLayout(toggles);
    toggleDivider_ = dividerLine(this, true);
    mainRow->addWidget(toggleDivider_);

    groupOne_ = new QWidget(this);
    auto* groupOne = new QHBoxLayout(groupOne_);
    groupOne->setContentsMargins(0, 0, 0, 0);
    groupOne->setSpacing(6);
    cuesCaption_ = new QLabel(QStringLiteral("PLAYLIST CUES"), this);
    cuesCaption_->setFont(monitor_style::font(10, QFont::Bold));
    cuesCaption_->setContentsMargins(0, 0, 2, 0);
    groupOne->addWidget(cuesCaption_);
    sort_ = toolButton(Symbol::arrowsUpDown, "Sort Cues",
                       "Sort playlist cues in hierarchical decimal order (e.g. 1, 1.1, 1.2, 1.10, 2)", this);
    connect(sort_, &QPushButton::clicked, this,
            [&hub] { hub.playbackController().sortPlaylistByCueNumber(QString::fromLatin1(kSortUndoName)); });
    groupOne->addWidget(sort_);
    renumber_ = toolButton(Symbol::number, "Renumber Cues", "Sequentially renumber all cues in the playlist (1, 2, 3...)",
                           this);
    connect(renumber_, &QPushButton::clicked, this,
            [&hub] { hub.playbackController().renumberCues(QString::fromLatin1(kRenumberUndoName)); });
    groupOne->addWidget(renumber_);
    wait_ = toolButton(Symbol::timer, "Wait Cue", "Insert a wait cue to add a timed delay", this);
    connect(wait_, &QPushButton::clicked, this, [this] {
        // cueAdds is an optional callable that may also return null; the wait cue is added only
        // when both exist.
        if (project::CueAddHost* host = services_.cueAdds ? services_.cueAdds() : nullptr)
            project::CueAdder(*host).addWaitCue(kWaitCueDuration);
    });
    groupOne->addWidget(wait_);
    addGroup_ = toolButton(Symbol::folder, "Add Group",
                           "Insert a group to organize scenes, or add a Stage Compositor timeline as one cue", this);
    // The menu's own indicator stands for the chevron.
    auto* groupMenu = new QMenu(addGroup_);
    const QColor menuText = groupMenu->palette().color(QPalette::Text);
    groupMenu->addAction(SymbolIcon(Symbol::folder).icon(menuText, kToolSymbolSize), QStringLiteral("Add Group"), this,
                         [this] {
        if (project::CueAddHost* host = services_.cueAdds ? services_.cueAdds() : nullptr)
            project::CueAdder(*host).addGroupCue(QString::fromLatin1(kNewGroupName));
    });
    groupMenu->addAction(SymbolIcon(Symbol::layers).icon(menuText, kToolSymbolSize), QStringLiteral("Add Composition"),
                         this, &GlobalControlsView::addCompositionCue);
    addGroup_->setMenu(groupMenu);
    groupOne->addWidget(addGroup_);
    import_ = toolButton(Symbol::plus, "Import Files", "Import video, audio, or image files to the playlist", this);
    connect(import_, &QPushButton::clicked, this, [this] {
        if (project::ProjectFileManager* files = services_.projectFiles ? services_.projectFiles() : nullptr)
            files->showAddMediaPanel();
    });
    groupOne->addWidget(import_);
    // The empty tooltip and fixed caption are placeholders; refresh sets the real caption and
    // tooltip, or hides the button when no folder is watched.
    watch_ = toolButton(Symbol::folderGear, "Watched", "", this);
    connect(watch_, &QPushButton::clicked, this, [&hub] {
        if (playout::WatchFolders* folders = hub.services().watchFolders)
            folders->scanAllNow();
    });
    groupOne->addWidget(watch_);
    groupTwo_ = new QWidget(this);
    auto* groupTwo = new QHBoxLayout(groupTwo_);
    groupTwo->setContentsMargins(0, 0, 0, 0);
    groupTwo->setSpacing(6);
    const auto plain = [&](Symbol symbol, const char* caption, const char* tooltip) {
        auto* button = new PanelButton(QString::fromLatin1(caption), QString::fromLatin1(tooltip), this);
        button->setSymbol(symbol);
        button->setAccessibleName(QString::fromLatin1(caption));
        groupTwo->addWidget(button);
        return button;
    };
    clearActions_ = plain(Symbol::slashCircle, "Clear Cue Actions",
                          "Clear all follow, loop, mute, and jump actions across all cues in the playlist");
    connect(clearActions_, &QAbstractButton::clicked, this, [&hub] { hub.playbackController().clearAllCueActions(); });
    projectOutput_ = plain(Symbol::display, "Project Output", "Toggle projection output window on secondary monitor");
    connect(projectOutput_, &QAbstractButton::clicked, this, [&hub] {
        // The button toggles on the hub's current output state: it closes all windows when output
        // is active and opens them otherwise. It does nothing without an output-window service.
        playout::OutputWindows* windows = hub.services().outputWindows;
        if (!windows)
            return;
        if (hub.isProjectOutputActive())
            windows->closeAllWindows();
        else
            windows->openOutputWindows();
    });
    // Caption, tooltip and selection are set by refresh according to compositor mode.
    compositor_ = plain(Symbol::layers, "Stage Compositor", "");
    connect(compositor_, &QAbstractButton::clicked, this, &GlobalControlsView::toggleCompositor);
    advanced_ = plain(Symbol::sliders, "Advanced...", "Configure advanced video output mappings and keystoning");
    connect(advanced_, &QAbstractButton::clicked, this, [this] {
        if (services_.showPatchBay)
            services_.showPatchBay();
    });
    mainRow->addWidget(groupOne_);
    mainRow->addStretch(1);
    mainRow->addWidget(groupTwo_);
    // Kept so resizeEvent can move the tool groups out of this row and back.
    mainRow_ = mainRow;
    column->addLayout(mainRow);
    // A window too narrow for the one row puts the two tool groups on a row
    // of their own rather than cutting the captions.
    toolRow_ = new QHBoxLayout;
    toolRow_->setSpacing(12);
    column->addLayout(toolRow_);

    // Every change signal below only schedules a refresh through refreshSoon_, rather than
    // rebuilding the controls on each signal.
    const auto relay = [this] { scheduleRefresh(); };
    connect(&hub, &playout::PlaylistManager::objectWillChange, this, relay);
    connect(&hub, &playout::PlaylistManager::itemsChanged, this, relay);
    connect(&hub, &playout::PlaylistManager::isShowModeLockedChanged, this, relay);
    connect(&hub, &playout::PlaylistManager::isCompositorModeChanged, this, relay);
    connect(&hub, &playout::PlaylistManager::isProjectOutputActiveChanged, this, relay);
    playout::PlaybackEngine& engine = hub.playbackEngine();
    for (auto signal : {&playout::PlaybackEngine::isBlackoutChanged, &playout::PlaybackEngine::isFTBChanged,
                        &playout::PlaybackEngine::isFrozenChanged, &playout::PlaybackEngine::isMutedChanged,
                        &playout::PlaybackEngine::isAutoPlayChanged, &playout::PlaybackEngine::activeBufferChanged,
                        &playout::PlaybackEngine::currentProgramItemAChanged,
                        &playout::PlaybackEngine::currentProgramItemBChanged})
        connect(&engine, signal, this, relay);
    connect(services_.settings, &app::SettingsManager::gotoPresetsChanged, this, relay);
    connect(services_.settings, &app::SettingsManager::appThemeChanged, this, relay);
    connect(services_.settings, &app::SettingsManager::themeBrightnessChanged, this, relay);
    if (services_.interfaceState)
        connect(services_.interfaceState, &app::UIStateController::changed, this, relay);
    // A direct first refresh, so the controls show the current state before any signal arrives.
    refresh();
}

GlobalControlsView::~GlobalControlsView() = default;

QAbstractButton* GlobalControlsView::button(const QString& caption) const
{
    // Returns the first child button whose accessible name or visible text equals the caption, or
    // null when none does. Caption-based lookup follows refresh's renaming, e.g. "Exit Compositor"
    // while in compositor mode.
    for (QAbstractButton* candidate : findChildren<QAbstractButton*>()) {
        if (candidate->accessibleName() == caption || candidate->text() == caption)
            return candidate;
    }
    return nullptr;
}

void GlobalControlsView::scheduleRefresh()
{
    refreshSoon_.request();
}

void GlobalControlsView::addCompositionCue()
{
    // The composition cue needs the cue-add host; the stage compositor is optional. Without it the
    // new cue is not opened for editing, but compositor mode is still switched on.
    project::CueAddHost* host = services_.cueAdds ? services_.cueAdds() : nullptr;
    compositor::StageCompositorViewModel* compositor = services_.stageCompositor ? services_.stageCompositor() : nullptr;
    if (!host)
        return;
    const model::PlaylistItem cue = project::CueAdder(*host).addCompositionCue(QString::fromLatin1(kNewCompositionName));
    if (compositor)
        compositor->beginEditingItem(cue.id);
    services_.hub->setIsCompositorMode(true);
}

void GlobalControlsView::toggleCompositor()
{
    playout::PlaylistManager& hub = *services_.hub;
    // Leaving goes through leaveCompositorMode. Entering prepares the compositor's preview before
    // the mode flag flips, so the preview is ready when the mode change is signalled.
    if (hub.isCompositorMode()) {
        hub.leaveCompositorMode();
        return;
    }
    if (compositor::StageCompositorViewModel* compositor = services_.stageCompositor ? services_.stageCompositor() : nullptr)
        compositor->preparePreview();
    hub.setIsCompositorMode(true);
}

void GlobalControlsView::rebuildGotoButtons()
{
    const std::vector<double> presets = services_.settings->gotoPresets();
    // Unchanged presets return early, so the many refreshes caused by other signals do not destroy
    // and recreate the GOTO buttons.
    if (presets == shownPresets_)
        return;
    shownPresets_ = presets;
    for (PanelButton* button : gotoButtons_)
        delete button;
    gotoButtons_.clear();
    playout::PlaylistManager& hub = *services_.hub;
    app::SettingsManager& settings = *services_.settings;
    // Position 0 holds the "GOTO:" caption, so the first button goes right after it and each next
    // one after the last.
    int position = 1;  // after the caption
    for (const double preset : presets) {
        auto* button = new PanelButton(cr::gotoTitle(preset), cr::gotoTooltip(preset), this);
        connect(button, &QAbstractButton::clicked, this,
                [&hub, preset] { hub.playbackEngine().seekProgramToEnd(preset); });
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, button, [button, &settings](const QPoint& at) {
            QMenu menu(button);
            for (const cr::GotoPresetChoice& choice : cr::gotoPresetChoices()) {
                // Copies the choice's presets so the menu action owns its values once the menu is
                // gone. Choosing an entry saves them to settings, whose gotoPresetsChanged signal
                // leads back here through refresh.
                const std::vector<double> values = choice.presets;
                menu.addAction(QString::fromLatin1(choice.title), button,
                               [&settings, values] { settings.setGotoPresets(values); });
            }
            menu.exec(button->mapToGlobal(at));
        });
        gotoRow_->insertWidget(position++, button);
        gotoButtons_.push_back(button);
    }
}

void GlobalControlsView::refresh()
{
    playout::PlaylistManager& hub = *services_.hub;
    const playout::PlaybackEngine& engine = hub.playbackEngine();
    const model::AppTheme theme = services_.settings->appTheme();
    const double brightness = model::AppThemeBrightness::currentBrightness();
    const QColor secondary = toQColor(model::secondaryTextColor(theme, brightness));
    const QColor primary = primaryTextColor(theme, brightness);
    const QColor panel = toQColor(model::panelColor(theme, brightness));
    const QColor border = dividerColor(theme, brightness);
    const QColor halfGrey = withAlpha(system_color::grey(), 0.5);

    monitor_style::setTextColor(gotoCaption_, secondary);
    monitor_style::setTextColor(cuesCaption_, secondary);
    setBackground(divider_, border);
    setBackground(toggleDivider_, border);

    rebuildGotoButtons();
    // The GOTO buttons are enabled only while a program item is on air.
    const bool onAir = hub.activeProgramItem().has_value();
    PanelButton::Look gotoLook;
    gotoLook.text = secondary;
    gotoLook.fill = panel;
    gotoLook.border = border;
    for (PanelButton* button : gotoButtons_) {
        button->setLook(gotoLook);
        button->setEnabled(onAir);
    }

    // END ALL keeps no active state; only the five toggles with an engine flag light up.
    blackout_->setActive(engine.isBlackout());
    ftb_->setActive(engine.isFTB());
    freeze_->setActive(engine.isFrozen());
    mute_->setActive(engine.isMuted());
    autoPlay_->setActive(engine.isAutoPlay());
    const bool locked = hub.isShowModeLocked();
    // The lock's caption, colour and active state all follow the hub's lock flag: "SHOW LOCKED" in
    // yellow while locked, "SHOW LOCK" in grey otherwise.
    showLock_->setTitle(locked ? QStringLiteral("SHOW LOCKED") : QStringLiteral("SHOW LOCK"));
    showLock_->setToolTip(QString::fromUtf8(cr::kShowLockTooltip));
    showLock_->setColor(locked ? system_color::yellow() : system_color::grey());
    showLock_->setActive(locked);

    const qsizetype count = static_cast<qsizetype>(hub.items().size());
    // Redraws each tool icon in its current text colour; setButtonSymbol skips any button whose
    // colour has not changed.
    for (QPushButton* button : {sort_, renumber_, wait_, addGroup_, import_})
        setButtonSymbol(button, button->palette().color(QPalette::ButtonText));
    sort_->setEnabled(cr::canSortCues(locked, count));
    renumber_->setEnabled(cr::canRenumberCues(locked, count));
    // Wait and Add Group are enabled only when a cue-add host is available right now. Import is
    // left enabled and checks for its service on click.
    const bool canAdd = services_.cueAdds && services_.cueAdds();
    wait_->setEnabled(canAdd);
    addGroup_->setEnabled(canAdd);
    const playout::WatchFolders* folders = hub.services().watchFolders;
    // Without a watch-folder service, or when the rules give none, the button is hidden. While a
    // scan runs the dot, caption and icon turn blue, and green otherwise.
    const std::optional<cr::WatchButton> watch =
        folders ? cr::watchButton(folders->isMasterEnabled(), folders->enabledFolderCount(), folders->isScanning())
                : std::nullopt;
    watch_->setVisible(watch.has_value());
    if (watch) {
        const QString dot = QStringLiteral("\u25CF");
        watch_->setText(dot + QStringLiteral(" ") + watch->caption);
        watch_->setToolTip(watch->tooltip);
        const QColor colour = watch->isScanning ? system_color::blue() : system_color::green();
        monitor_style::setTextColor(watch_, colour);
        setButtonSymbol(watch_, colour);
    }

    PanelButton::Look tool;
    tool.fontSize = 10;
    tool.border = halfGrey;
    // With no cues, Clear Cue Actions is disabled and its text is dimmed to half the secondary
    // colour.
    tool.text = cr::canClearCueActions(count) ? primary : withAlpha(secondary, 0.5);
    clearActions_->setLook(tool);
    clearActions_->setEnabled(cr::canClearCueActions(count));
    // Output, compositor and advanced looks start from the tool look and override the text colour;
    // the first two also set the fill shown while selected.
    PanelButton::Look output = tool;
    output.text = primary;
    output.selectedFill = system_color::blue();
    projectOutput_->setLook(output);
    projectOutput_->setSelected(hub.isProjectOutputActive());
    const bool compositorMode = hub.isCompositorMode();
    PanelButton::Look compositorLook = tool;
    compositorLook.text = primary;
    compositorLook.selectedFill = system_color::cyan();
    compositor_->setLook(compositorLook);
    compositor_->setSelected(compositorMode);
    compositor_->setText(compositorMode ? QStringLiteral("Exit Compositor") : QStringLiteral("Stage Compositor"));
    compositor_->setAccessibleName(compositorMode ? QStringLiteral("Exit Compositor") : QStringLiteral("Stage Compositor"));
    compositor_->setToolTip(compositorMode ? QStringLiteral("Return to normal playout view")
                                           : QStringLiteral("Switch into Stage Compositor to build a multi-track, layered "
                                                            "composition (PIP, lower thirds, live feed over a background "
                                                            "loop)"));
    PanelButton::Look advancedLook = tool;
    advancedLook.text = primary;
    advanced_->setLook(advancedLook);
    // Repaints only when the theme's ground colour has changed since the last paint.
    if (const QColor ground = surfaceOf(services_); ground != paintedGround_) {
        paintedGround_ = ground;
        update();
    }
}

void GlobalControlsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Estimates the width of one combined row. Each toggle adds its preferred width plus the
    // 8-pixel toggle spacing. The main row then adds two 12-pixel gaps around the 1-pixel divider,
    // both groups' widths and the 12-pixel gap between them.
    const int margins = layout()->contentsMargins().left() + layout()->contentsMargins().right();
    int oneRow = 0;
    for (QWidget* part : findChildren<ActionButton*>())
        oneRow += part->sizeHint().width() + 8;
    oneRow += 2 * 12 + 1 + groupOne_->sizeHint().width() + 12 + groupTwo_->sizeHint().width();
    const bool wraps = width() - margins < oneRow;
    // Nothing moves unless the wrapped state flips, so ordinary resizes do not rebuild the
    // layouts.
    if (wraps == toolsWrapped_)
        return;
    toolsWrapped_ = wraps;
    QHBoxLayout* from = wraps ? mainRow_ : toolRow_;
    QHBoxLayout* to = wraps ? toolRow_ : mainRow_;
    from->removeWidget(groupOne_);
    from->removeWidget(groupTwo_);
    // The stretch between the groups moves with them.
    for (int i = from->count() - 1; i >= 0; --i) {
        if (from->itemAt(i)->spacerItem())
            delete from->takeAt(i);
    }
    to->addWidget(groupOne_);
    to->addStretch(1);
    to->addWidget(groupTwo_);
    if (wraps)
        from->addStretch(1);  // the toggles stay on the left
    // The number of rows changed, so the preferred height changes and the parent layout must ask
    // again.
    updateGeometry();
}

void GlobalControlsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills the whole widget with the theme's surface colour, behind the child widgets.
    painter.fillRect(rect(), surfaceOf(services_));
}

}  // namespace tv::ui
