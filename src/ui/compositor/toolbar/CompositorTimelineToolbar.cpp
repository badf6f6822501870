/*
 * The toolbar above the compositor timeline lays out one horizontal row of groups inside a scroll
 * area with hidden bars: transport, time readout, timecode-chase pill, cue markers, clip edits, a
 * multi-selection distribution group, and trailing density, snap, ripple, zoom, track, canvas,
 * output and exit controls. Each button action calls the StageCompositorViewModel, and the toolbar
 * keeps no editing state of its own. Model signals each rerun only the restyle method for the
 * group they affect. restyleAll repaints everything and records the current look, so
 * objectWillChange restyles only when that look has changed. build must run before any restyle,
 * because the restyle methods use the widget pointers that build fills in.
 */
#include "ui/compositor/toolbar/CompositorTimelineToolbar.h"

#include "app/KeyboardHandler.h"
#include "compositor/StageCompositorViewModel.h"
#include "playout/OutputWindows.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutServices.h"
#include "ui/common/DoubleSlider.h"
#include "ui/common/Restyle.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/toolbar/TimelineToolbarRules.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>

namespace tv::ui {

using compositor::StageCompositorViewModel;
using compositor::TimelineTrackHeight;
using namespace Qt::StringLiterals;
namespace tbrules = toolbar_rules;

namespace {

// Qt's HexArgb form is "#AARRGGBB", which style sheets accept, so alpha survives into the sheet.
// For example, opaque black gives "#ff000000" and withAlpha(black, 0.25) gives an alpha byte of
// about 0x40.
QString toolbarRgba(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

// A plain button: its label is its look; a pill adds a tinted, rounded
// background and, when given, a 1-point outline.
QString toolbarPlainStyle(const QColor& foreground)
{
    return u"QToolButton { color: %1; background: transparent; border: none; padding: 2px; }"_s.arg(toolbarRgba(foreground));
}

// The symbol a button shows, kept on the button so each restyle repaints it in the caption's colour.
constexpr const char* kSymbolProperty = "toolbarSymbol";

// Only records the symbol as an int property; the icon itself appears on the next tintSymbol,
// which every restyle path runs through plain. The tool-button style is chosen from the caption
// present at this moment, so the caption must already be set, as makeButton does before any
// setSymbol call.
void setSymbol(QToolButton* button, Symbol symbol)
{
    button->setProperty(kSymbolProperty, static_cast<int>(symbol));
    button->setToolButtonStyle(button->text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(14, 14));
}

// Buttons that never had setSymbol called, such as chase, snap or ripple, have no property, so the
// variant is invalid and their icon is left alone. The 14-pixel render matches the icon size
// setSymbol sets.
void tintSymbol(QToolButton* button, const QColor& color)
{
    const QVariant symbol = button->property(kSymbolProperty);
    if (symbol.isValid())
        button->setIcon(SymbolIcon(static_cast<Symbol>(symbol.toInt())).icon(color, 14));
}

// Style first, then icon, so the caption and the symbol always end up in the same foreground
// colour.
void plain(QToolButton* button, const QColor& foreground)
{
    restyle(button, toolbarPlainStyle(foreground));
    tintSymbol(button, foreground);
}

// A missing outline yields "border: none". A given outline yields a 1-pixel solid border in that
// colour, for example "border: 1px solid #80xxxxxx" for a half-transparent outline.
QString toolbarPillStyle(const QColor& foreground, const QColor& background, const std::optional<QColor>& outline)
{
    return u"QToolButton { color: %1; background: %2; border: %3; border-radius: 4px; padding: 2px 6px; "
           "font-weight: 600; }"_s
        .arg(toolbarRgba(foreground), toolbarRgba(background),
             outline ? u"1px solid "_s + toolbarRgba(*outline) : u"none"_s);
}

// A 1-pixel-wide fixed-height frame coloured through its style-sheet background. It is created
// without a parent and becomes owned by whichever layout's widget it is added to.
QFrame* toolbarSeparator(const QColor& color, int height)
{
    auto* line = new QFrame;
    line->setFixedSize(1, height);
    line->setObjectName(u"toolbarSeparator"_s);
    restyle(line, u"background: %1;"_s.arg(toolbarRgba(color)));
    return line;
}

// Translucent black used as pill backgrounds, so the pill darkens whatever surface colour the
// theme gives. For example, 0.2 lays 20% black over the toolbar surface.
QColor toolbarBlack(double alpha)
{
    return withAlpha(Qt::black, alpha);
}

}  // namespace

// model_ is the editor that the view state exposes. build and restyleAll run before any connection
// is made, so the first paint already shows the model's values and no signal can reach a
// half-built toolbar.
CompositorTimelineToolbar::CompositorTimelineToolbar(CompositorViewState& view, std::function<void()> onZoomToFit,
                                                     Options options, QWidget* parent)
    : QWidget(parent), model_(view.editor()), view_(view), onZoomToFit_(std::move(onZoomToFit)), options_(options)
{
    setObjectName(u"compositorTimelineToolbar"_s);
    build();
    restyleAll();

    connect(&model_, &StageCompositorViewModel::scrubTimeChanged, this, [this] { restyleReadout(); });
    // A timeline change can alter the duration, which feeds both the total-time label and whether
    // play is enabled, so both groups are refreshed.
    connect(&model_, &StageCompositorViewModel::timelineChanged, this, [this] {
        restyleReadout();
        restyleTransport();
    });
    connect(&model_, &StageCompositorViewModel::isScrubPlayingChanged, this, [this] { restyleTransport(); });
    connect(&model_, &StageCompositorViewModel::isLoopPlaybackEnabledChanged, this, [this] { restyleTransport(); });
    for (auto signal : {&StageCompositorViewModel::isTimecodeChaseEnabledChanged,
                        &StageCompositorViewModel::isTimecodeLockedChanged,
                        &StageCompositorViewModel::incomingTimecodeStringChanged})
        connect(&model_, signal, this, [this] { restyleChase(); });
    // Selection and clipboard changes drive both the clip-edit enablement and the distribution
    // group's visibility and count.
    for (auto signal : {&StageCompositorViewModel::selectedLayerIDChanged,
                        &StageCompositorViewModel::selectedLayerIDsChanged,
                        &StageCompositorViewModel::layerClipboardChanged}) {
        connect(&model_, signal, this, [this] {
            restyleClipEdits();
            restyleDistribution();
        });
    }
    for (auto signal : {&StageCompositorViewModel::trackHeightChanged,
                        &StageCompositorViewModel::isSnappingEnabledChanged,
                        &StageCompositorViewModel::isRippleEditEnabledChanged,
                        &StageCompositorViewModel::pixelsPerSecondChanged,
                        &StageCompositorViewModel::isCanvasDetachedChanged})
        connect(&model_, signal, this, [this] { restyleTrailing(); });
    // The theme and brightness recolour everything.
    connect(&model_, &StageCompositorViewModel::objectWillChange, this, [this] { restyleIfRecoloured(); });
    // The hub and keyboard handler in options are optional. When either is null, its connection is
    // skipped, and the output pill and the shortcut tooltips fall back to their no-hub and
    // no-shortcut forms.
    if (options_.hub)
        connect(options_.hub, &playout::PlaylistManager::isProjectOutputActiveChanged, this,
                [this] { restyleTrailing(); });
    if (options_.keyboard)
        connect(options_.keyboard, &app::KeyboardHandler::bindingsChanged, this, [this] { applyTooltips(); });
}

CompositorTimelineToolbar::~CompositorTimelineToolbar() = default;

// The button is created without a parent; ownership passes to the group widget when a layout adds
// it. NoFocus keeps a click from taking keyboard focus away from whatever holds it. The action is
// moved into the slot, and because this is the context object, the connection ends when the
// toolbar is destroyed.
QToolButton* CompositorTimelineToolbar::makeButton(const QString& objectName, const QString& text,
                                                   std::function<void()> action)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setText(text);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
    return button;
}

// The row holds every group and sits in a scroll area. row_ is set before anything else, because
// the event filter and fitRow both read it.
void CompositorTimelineToolbar::build()
{
    auto* row = new QWidget;
    row_ = row;
    // Lets eventFilter see the row's LayoutRequest events so the row's minimum width can follow
    // its changing size hint.
    row->installEventFilter(this);
    row->setObjectName(u"toolbarRow"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(12);
    const QColor divider = toQColor(view_.dividerColor());
    layout->addWidget(buildTransport());
    layout->addWidget(buildReadout());
    chase_ = makeButton(u"chase"_s, {}, [this] { model_.setIsTimecodeChaseEnabled(!model_.isTimecodeChaseEnabled()); });
    layout->addWidget(chase_);
    layout->addWidget(toolbarSeparator(divider, 18));
    layout->addWidget(buildMarkers());
    layout->addWidget(toolbarSeparator(divider, 18));
    layout->addWidget(buildClipEdits());
    layout->addWidget(buildDistribution());
    // The stretch pushes the trailing group to the right edge whenever the row is wider than its
    // contents.
    layout->addStretch(1);
    layout->addWidget(buildTrailing());

    // Scrolls only when the row does not fit; never shows a scroll bar.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"toolbarScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With a resizable widget the row fills a wider viewport. When the viewport is narrower, the
    // row's minimum width from fitRow makes the content scroll horizontally instead of squeezing
    // the buttons.
    scroll->setWidgetResizable(true);
    scroll->setWidget(row);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 1);  // the hairline below
    outer->setSpacing(0);
    outer->addWidget(scroll);
    // The row's width is fixed before the height is taken from the row's size hint. The extra
    // pixel leaves room for the bottom margin that shows the hairline border.
    fitRow();
    setFixedHeight(row->sizeHint().height() + 1);
}

QWidget* CompositorTimelineToolbar::buildTransport()
{
    auto* group = new QFrame;
    group->setObjectName(u"transport"_s);
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    // Moves the scrub time to zero without stopping playback; stop_ is the button that does both.
    returnToStart_ = makeButton(u"returnToStart"_s, {}, [this] { model_.setScrubTime(false, 0.0); });
    // Acts as a toggle. Playback is started only when the timeline has a positive duration, so on
    // an empty timeline a click does nothing; restyleTransport also disables the button in that
    // case.
    playPause_ = makeButton(u"playPause"_s, {}, [this] {
        if (model_.isScrubPlaying())
            model_.stopScrubPlayback();
        else if (model_.timeline().duration() > 0.0)
            model_.startScrubPlayback();
    });
    // Stops first, then seeks to zero, so the playhead ends at the start and stays there.
    stop_ = makeButton(u"stop"_s, {}, [this] {
        model_.stopScrubPlayback();
        model_.setScrubTime(false, 0.0);
    });
    loop_ = makeButton(u"loop"_s, {}, [this] { model_.setIsLoopPlaybackEnabled(!model_.isLoopPlaybackEnabled()); });
    setSymbol(returnToStart_, Symbol::skipBackward);
    setSymbol(playPause_, Symbol::play);
    setSymbol(stop_, Symbol::stop);
    setSymbol(loop_, Symbol::loop);
    layout->addWidget(returnToStart_);
    layout->addWidget(playPause_);
    layout->addWidget(stop_);
    layout->addWidget(toolbarSeparator(toQColor(view_.dividerColor()), 16));
    layout->addWidget(loop_);
    return group;
}

QWidget* CompositorTimelineToolbar::buildReadout()
{
    auto* group = new QFrame;
    group->setObjectName(u"readout"_s);
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(4);
    currentTime_ = new QLabel;
    currentTime_->setObjectName(u"currentTime"_s);
    slash_ = new QLabel(u"/"_s);
    totalTime_ = new QLabel;
    totalTime_->setObjectName(u"totalTime"_s);
    // The TypeWriter hint makes the font lookup fall back to a fixed-width face when no
    // "monospace" family exists, so the digits keep a steady width while the time changes.
    QFont mono(u"monospace"_s);
    mono.setStyleHint(QFont::TypeWriter);
    mono.setBold(true);
    currentTime_->setFont(mono);
    mono.setBold(false);
    // The slash and total time are drawn at 85% of the current-time size, for example 10 pt
    // becomes 8.5 pt. A font sized in pixels reports pointSizeF as -1, so 9 pt is used instead.
    mono.setPointSizeF(mono.pointSizeF() > 0 ? mono.pointSizeF() * 0.85 : 9);
    slash_->setFont(mono);
    totalTime_->setFont(mono);
    for (QLabel* label : {currentTime_, slash_, totalTime_}) {
        // Fixed size keeps each label at its text width, so the readout frame hugs the timecode.
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(label);
    }
    return group;
}

QWidget* CompositorTimelineToolbar::buildMarkers()
{
    auto* group = new QWidget;
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    previousMarker_ = makeButton(u"previousMarker"_s, {}, [this] { model_.goToPreviousMarker(); });
    // The marker is built from the scrub time at the moment of the click and is captured by value,
    // so the edit inserts exactly that marker under the edit name "Add Marker".
    addMarker_ = makeButton(u"addMarker"_s, u"+ Cue"_s, [this] {
        const model::CompositionMarker marker = tbrules::newMarker(model_.scrubTime());
        model_.performEdit(u"Add Marker"_s, std::nullopt, [this, marker] { model_.insertMarker(marker); });
    });
    nextMarker_ = makeButton(u"nextMarker"_s, {}, [this] { model_.goToNextMarker(); });
    setSymbol(previousMarker_, Symbol::arrowBarLeft);
    setSymbol(addMarker_, Symbol::flag);
    setSymbol(nextMarker_, Symbol::arrowBarRight);
    layout->addWidget(previousMarker_);
    layout->addWidget(addMarker_);
    layout->addWidget(nextMarker_);
    return group;
}

QWidget* CompositorTimelineToolbar::buildClipEdits()
{
    auto* group = new QWidget;
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Does nothing without a selected layer. The layer and the time are read before performEdit
    // and captured by value, so the split uses the state at the click. splitLayer's result is
    // discarded.
    split_ = makeButton(u"split"_s, {}, [this] {
        const std::optional<QUuid> layer = model_.selectedLayerID();
        if (!layer)
            return;
        const double time = model_.scrubTime();
        model_.performEdit(u"Split Layer"_s, std::nullopt, [this, layer, time] { (void)model_.splitLayer(*layer, time); });
    });
    // Like copy, paste and delete below, this rechecks inside the action the same selection or
    // clipboard condition that restyleClipEdits uses to enable the button.
    duplicate_ = makeButton(u"duplicate"_s, {}, [this] {
        if (model_.selectedLayerID())
            model_.duplicateSelectedLayers(u"Duplicate Layers"_s);
    });
    copy_ = makeButton(u"copy"_s, {}, [this] {
        if (model_.selectedLayerID())
            model_.copySelectedLayers();
    });
    paste_ = makeButton(u"paste"_s, {}, [this] {
        if (!model_.layerClipboard().empty())
            model_.pasteLayers(u"Paste Layers"_s);
    });
    delete_ = makeButton(u"delete"_s, {}, [this] {
        if (model_.selectedLayerID())
            model_.removeSelectedLayers(u"Remove Layers"_s);
    });
    setSymbol(split_, Symbol::scissors);
    setSymbol(duplicate_, Symbol::squareStack);
    setSymbol(copy_, Symbol::copy);
    setSymbol(paste_, Symbol::clipboard);
    setSymbol(delete_, Symbol::trash);
    for (QToolButton* button : {split_, duplicate_, copy_, paste_, delete_})
        layout->addWidget(button);
    return group;
}

QWidget* CompositorTimelineToolbar::buildDistribution()
{
    // Kept as a member so restyleDistribution can show or hide the whole group at once.
    distribution_ = new QWidget;
    distribution_->setObjectName(u"distribution"_s);
    auto* layout = new QHBoxLayout(distribution_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    selectionCount_ = new QLabel;
    selectionCount_->setObjectName(u"selectionCount"_s);
    distributeHorizontally_ = makeButton(u"distributeHorizontally"_s, {},
                                         [this] { model_.distributeLayersHorizontally(); });
    distributeVertically_ = makeButton(u"distributeVertically"_s, {},
                                       [this] { model_.distributeLayersVertically(); });
    distributeHorizontally_->setToolTip(u"Distribute Selected Layers Horizontally"_s);
    distributeVertically_->setToolTip(u"Distribute Selected Layers Vertically"_s);
    setSymbol(distributeHorizontally_, Symbol::distributeHorizontal);
    setSymbol(distributeVertically_, Symbol::distributeVertical);
    layout->addWidget(selectionCount_);
    layout->addWidget(distributeHorizontally_);
    layout->addWidget(distributeVertically_);
    return distribution_;
}

QWidget* CompositorTimelineToolbar::buildTrailing()
{
    auto* group = new QWidget;
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QColor divider = toQColor(view_.dividerColor());

    // The click action is empty; InstantPopup makes any press open the density menu straight away.
    density_ = makeButton(u"density"_s, {}, [] {});
    density_->setPopupMode(QToolButton::InstantPopup);
    density_->setToolTip(u"Timeline Track Height & Density"_s);
    auto* menu = new QMenu(density_);
    // Each action stores its height as an int in its data, which aboutToShow compares against the
    // model's current height.
    for (TimelineTrackHeight height :
         {TimelineTrackHeight::compact, TimelineTrackHeight::standard, TimelineTrackHeight::expanded}) {
        QAction* action = menu->addAction(tbrules::densityTitle(height));
        action->setCheckable(true);
        action->setData(static_cast<int>(height));
        connect(action, &QAction::triggered, this, [this, height] { model_.setTrackHeight(height); });
    }
    // The actions are checkable but not in an exclusive group, so the check marks are set again
    // each time the menu opens. The menu therefore reflects height changes made anywhere else.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* action : menu->actions())
            action->setChecked(action->data().toInt() == static_cast<int>(model_.trackHeight()));
    });
    density_->setMenu(menu);
    snap_ = makeButton(u"snap"_s, u"Snap"_s, [this] { model_.setIsSnappingEnabled(!model_.isSnappingEnabled()); });
    ripple_ = makeButton(u"ripple"_s, u"Ripple"_s,
                         [this] { model_.setIsRippleEditEnabled(!model_.isRippleEditEnabled()); });
    ripple_->setToolTip(u"Toggle Ripple Edit (Trimming shifts downstream clips)"_s);

    // The step size comes from toolbar_rules; the model receives the new value, and
    // pixelsPerSecondChanged then moves the slider through restyleTrailing.
    auto* zoomOut = makeButton(u"zoomOut"_s, u"−"_s,
                               [this] { model_.setPixelsPerSecond(tbrules::zoomedOut(model_.pixelsPerSecond())); });
    // The range is the model's allowed zoom span. The initial 0.0 is replaced by the model's value
    // in restyleTrailing during restyleAll.
    zoom_ = new DoubleSlider(StageCompositorViewModel::kMinPixelsPerSecond,
                             StageCompositorViewModel::kMaxPixelsPerSecond, 0.0);
    zoom_->setObjectName(u"zoomSlider"_s);
    zoom_->setFixedWidth(72);
    // sliderZoom may reject a slider value by returning nullopt, in which case the model is left
    // unchanged.
    connect(zoom_, &DoubleSlider::valueEdited, this, [this](double value) {
        if (const std::optional<double> zoom = tbrules::sliderZoom(value))
            model_.setPixelsPerSecond(*zoom);
    });
    auto* zoomIn = makeButton(u"zoomIn"_s, u"+"_s,
                              [this] { model_.setPixelsPerSecond(tbrules::zoomedIn(model_.pixelsPerSecond())); });
    // The zoom-to-fit callback is optional; when it is empty, a click does nothing.
    auto* zoomToFit = makeButton(u"zoomToFit"_s, {}, [this] {
        if (onZoomToFit_)
            onZoomToFit_();
    });
    zoomToFit->setToolTip(u"Zoom to Fit Timeline"_s);
    setSymbol(zoomToFit, Symbol::arrowLeftRight);
    // The new track's name is derived from the current track count, so with 3 tracks the rule is
    // given 3. The returned value is discarded.
    auto* addTrack = makeButton(u"addTrack"_s, u"Add Track"_s, [this] {
        (void)model_.addTrack(tbrules::newTrackName(model_.timeline().tracks.size()));
    });
    setSymbol(addTrack, Symbol::plusCircleFill);
    canvas_ = makeButton(u"canvas"_s, {}, [this] { model_.toggleCanvasDetached(); });
    canvas_->setToolTip(
        u"Pop out Stage Canvas to a separate floating/fullscreen window for multi-monitor operation"_s);
    // Needs both the hub and its output-windows service; if either is missing, a click does
    // nothing. Otherwise it toggles on the hub's current state, closing all output windows when
    // active and opening them when not.
    output_ = makeButton(u"output"_s, u"Project Output"_s, [this] {
        playout::PlaylistManager* hub = options_.hub;
        playout::OutputWindows* windows = hub ? hub->services().outputWindows : nullptr;
        if (!windows)
            return;
        if (hub->isProjectOutputActive())
            windows->closeAllWindows();
        else
            windows->openOutputWindows();
    });
    output_->setToolTip(u"Toggle projection output window on secondary monitor"_s);
    // Reattaches a detached canvas before leaving compositor mode. Without a hub, only the
    // reattach happens.
    exit_ = makeButton(u"exitCompositor"_s, u"Exit Compositor"_s, [this] {
        if (model_.isCanvasDetached())
            model_.toggleCanvasDetached();
        if (options_.hub)
            options_.hub->leaveCompositorMode();
    });
    exit_->setToolTip(u"Return to standard playlist view"_s);

    layout->addWidget(density_);
    layout->addWidget(toolbarSeparator(divider, 16));
    layout->addWidget(snap_);
    layout->addWidget(ripple_);
    layout->addWidget(toolbarSeparator(divider, 16));
    auto* zoomRow = new QHBoxLayout;
    zoomRow->setSpacing(4);
    // An explicit initializer_list type is needed because zoom_ is a DoubleSlider while the others
    // are QToolButtons, so a plain braced list could not deduce a single element type.
    for (QWidget* widget : std::initializer_list<QWidget*>{zoomOut, zoom_, zoomIn, zoomToFit})
        zoomRow->addWidget(widget);
    layout->addLayout(zoomRow);
    layout->addWidget(toolbarSeparator(divider, 16));
    layout->addWidget(addTrack);
    layout->addWidget(toolbarSeparator(divider, 16));
    layout->addWidget(canvas_);
    layout->addWidget(toolbarSeparator(divider, 16));
    layout->addWidget(output_);
    layout->addWidget(exit_);
    // These four buttons are coloured only here, at build time; no restyle method touches them
    // afterwards.
    const QColor secondary = toQColor(model::secondaryTextColor(model_.appTheme()));
    for (QToolButton* button : {zoomOut, zoomIn})
        plain(button, secondary);
    for (QToolButton* button : {zoomToFit, addTrack})
        plain(button, system_color::cyan());
    return group;
}

// Sets the play or pause symbol before plain runs, because plain's tintSymbol is what draws the
// stored symbol. Reversing the order would leave the old icon on screen.
void CompositorTimelineToolbar::restyleTransport()
{
    const QColor secondary = toQColor(model::secondaryTextColor(model_.appTheme()));
    const bool playable = model_.timeline().duration() > 0.0;
    plain(returnToStart_, system_color::blue());
    setSymbol(playPause_, model_.isScrubPlaying() ? Symbol::pause : Symbol::play);
    // A timeline with zero duration disables play and dims it to 40% of the secondary text colour.
    playPause_->setEnabled(playable);
    plain(playPause_, playable ? system_color::green() : withAlpha(secondary, 0.4));
    plain(stop_, system_color::red());
    const bool looping = model_.isLoopPlaybackEnabled();
    // Loop shows its state through a bold caption and purple colour when enabled, and secondary
    // colour when not.
    QFont font = loop_->font();
    font.setBold(looping);
    loop_->setFont(font);
    plain(loop_, looping ? system_color::purple() : secondary);
    loop_->setToolTip(tbrules::loopTooltip(looping));
}

void CompositorTimelineToolbar::restyleReadout()
{
    currentTime_->setText(tbrules::formatTimecode(model_.scrubTime()));
    totalTime_->setText(tbrules::formatTimecode(model_.timeline().duration()));
}

// Maps the chase-enabled and locked flags to one of three states. Each state gets its own caption,
// built from the incoming timecode string with a dot prefix, and its own pill: grey with a divider
// outline for off, yellow for syncing, green for locked.
void CompositorTimelineToolbar::restyleChase()
{
    const QColor secondary = toQColor(model::secondaryTextColor(model_.appTheme()));
    const tbrules::ChaseState state = tbrules::chaseState(model_.isTimecodeChaseEnabled(), model_.isTimecodeLocked());
    chase_->setText(u"● "_s + tbrules::chaseText(state, model_.incomingTimecodeString()));
    chase_->setToolTip(tbrules::chaseTooltip(model_.isTimecodeChaseEnabled()));
    switch (state) {
    case tbrules::ChaseState::off:
        restyle(chase_, toolbarPillStyle(secondary, toolbarBlack(0.25), toQColor(view_.dividerColor())));
        break;
    case tbrules::ChaseState::syncing:
        restyle(chase_, toolbarPillStyle(system_color::yellow(), withAlpha(system_color::yellow(), 0.12),
                                        withAlpha(system_color::yellow(), 0.4)));
        break;
    case tbrules::ChaseState::locked:
        restyle(chase_, toolbarPillStyle(system_color::green(), withAlpha(system_color::green(), 0.15),
                                        withAlpha(system_color::green(), 0.5)));
        break;
    }
}

// Enablement comes from two facts only: whether a layer is selected and whether the clipboard
// holds anything. Disabled buttons are dimmed to 30% of the secondary colour, and enabled ones get
// their own colour.
void CompositorTimelineToolbar::restyleClipEdits()
{
    const QColor dimmed = withAlpha(toQColor(model::secondaryTextColor(model_.appTheme())), 0.3);
    const QColor primary = toQColor(view_.primaryTextColor());
    const tbrules::ClipEditEnablement enabled =
        tbrules::clipEditEnablement(model_.selectedLayerID().has_value(), !model_.layerClipboard().empty());
    const auto style = [&](QToolButton* button, bool on, const QColor& color) {
        button->setEnabled(on);
        plain(button, on ? color : dimmed);
    };
    style(split_, enabled.split, system_color::orange());
    style(duplicate_, enabled.duplicate, primary);
    style(copy_, enabled.copy, primary);
    style(paste_, enabled.paste, primary);
    style(delete_, enabled.remove, withAlpha(system_color::red(), 0.8));
}

// The count comes from the full multi-selection. The group's visibility and the distribute
// buttons' visibility are decided by separate rules, so the count label can show while the buttons
// stay hidden.
void CompositorTimelineToolbar::restyleDistribution()
{
    const auto count = static_cast<qsizetype>(model_.selectedLayerIDs().size());
    distribution_->setVisible(tbrules::showsDistributionGroup(count));
    selectionCount_->setText(u"✔ "_s + tbrules::selectionCountText(count));
    restyle(selectionCount_, u"QLabel { color: %1; background: %2; border-radius: 4px; padding: 2px 6px; "
                                   "font-weight: bold; }"_s
                                       .arg(toolbarRgba(system_color::cyan()), toolbarRgba(withAlpha(system_color::cyan(), 0.2))));
    const bool buttons = tbrules::showsDistributeButtons(count);
    distributeHorizontally_->setVisible(buttons);
    distributeVertically_->setVisible(buttons);
    plain(distributeHorizontally_, system_color::cyan());
    plain(distributeVertically_, system_color::cyan());
}

// Snap and ripple switch between a tinted pill when on and a dark neutral pill when off. The
// canvas and output pills add a coloured outline when active.
void CompositorTimelineToolbar::restyleTrailing()
{
    const QColor secondary = toQColor(model::secondaryTextColor(model_.appTheme()));
    const QColor cyan = system_color::cyan();
    density_->setText(tbrules::densityTitle(model_.trackHeight()));
    restyle(density_, toolbarPillStyle(secondary, toolbarBlack(0.2), std::nullopt));
    const bool snapping = model_.isSnappingEnabled();
    restyle(snap_, snapping ? toolbarPillStyle(cyan, withAlpha(cyan, 0.2), std::nullopt)
                                  : toolbarPillStyle(secondary, toolbarBlack(0.2), std::nullopt));
    const bool ripple = model_.isRippleEditEnabled();
    const QColor orange = system_color::orange();
    restyle(ripple_, ripple ? toolbarPillStyle(orange, withAlpha(orange, 0.2), std::nullopt)
                                  : toolbarPillStyle(secondary, toolbarBlack(0.2), std::nullopt));
    // The slider is left alone while the user drags it, so a model update during the drag does not
    // move the handle under the pointer.
    if (!zoom_->isDragging())
        zoom_->setDoubleValue(model_.pixelsPerSecond());
    const bool detached = model_.isCanvasDetached();
    canvas_->setText(detached ? u"Canvas Popped Out"_s : u"Detach Canvas"_s);
    restyle(canvas_, detached ? toolbarPillStyle(cyan, withAlpha(cyan, 0.25), cyan)
                                    : toolbarPillStyle(secondary, toolbarBlack(0.2), withAlpha(system_color::grey(), 0.4)));
    // With no hub, the output pill always shows as inactive.
    const bool outputActive = options_.hub && options_.hub->isProjectOutputActive();
    const QColor blue = system_color::blue();
    restyle(output_, outputActive ? toolbarPillStyle(blue, withAlpha(blue, 0.3), blue)
                                        : toolbarPillStyle(secondary, toolbarBlack(0.2), withAlpha(system_color::grey(), 0.4)));
    restyle(exit_, toolbarPillStyle(Qt::white, cyan, std::nullopt));
}

// Rebuilt whenever the key bindings change, so tooltips name the current shortcuts.
void CompositorTimelineToolbar::applyTooltips()
{
    using app::KeyboardAction;
    // Returns nullopt when there is no keyboard handler or no binding for the action; withShortcut
    // then receives nullopt for that button.
    const auto key = [this](KeyboardAction action) -> std::optional<QString> {
        if (!options_.keyboard)
            return std::nullopt;
        const std::optional<app::KeyboardShortcut> shortcut = options_.keyboard->shortcut(action);
        if (!shortcut)
            return std::nullopt;
        return shortcut->displayString();
    };
    // Joins two bindings as "A or B" when both exist, and otherwise returns whichever one exists,
    // or nullopt when neither does.
    const auto either = [&](KeyboardAction first, KeyboardAction second) -> std::optional<QString> {
        const std::optional<QString> a = key(first);
        const std::optional<QString> b = key(second);
        if (a && b)
            return *a + u" or "_s + *b;
        return a ? a : b;
    };
    returnToStart_->setToolTip(u"Return to Start"_s);
    playPause_->setToolTip(tbrules::withShortcut(u"Preview Timeline Playhead"_s, key(KeyboardAction::togglePlayPause)));
    stop_->setToolTip(tbrules::withShortcut(u"Stop Playhead"_s, key(KeyboardAction::clearPreview)));
    previousMarker_->setToolTip(
        tbrules::withShortcut(u"Previous Cue Marker"_s, key(KeyboardAction::selectPreviousItem)));
    addMarker_->setToolTip(
        tbrules::withShortcut(u"Add Cue Marker at Playhead"_s, key(KeyboardAction::compositorAddMarker)));
    nextMarker_->setToolTip(tbrules::withShortcut(u"Next Cue Marker"_s, key(KeyboardAction::selectNextItem)));
    split_->setToolTip(
        tbrules::withShortcut(u"Split Selected Clip at Playhead"_s, key(KeyboardAction::compositorSplitClip)));
    duplicate_->setToolTip(tbrules::withShortcut(u"Duplicate Selected Clip"_s, key(KeyboardAction::duplicateItem)));
    copy_->setToolTip(tbrules::withShortcut(u"Copy Selected Clip"_s, key(KeyboardAction::compositorCopy)) +
                      u" — paste onto any track or composition"_s);
    paste_->setToolTip(tbrules::withShortcut(u"Paste at Playhead"_s, key(KeyboardAction::compositorPaste)));
    delete_->setToolTip(tbrules::withShortcut(
        u"Delete Selected Clip"_s, either(KeyboardAction::compositorDeleteClip, KeyboardAction::deleteItem)));
    snap_->setToolTip(
        tbrules::withShortcut(u"Toggle Magnetic Snapping"_s, key(KeyboardAction::compositorToggleSnapping)));
}

// The theme plus the divider and primary text colours: the inputs that the colours in restyleAll
// are read from.
CompositorTimelineToolbar::Look CompositorTimelineToolbar::currentLook() const
{
    return {model_.appTheme(), view_.dividerColor(), view_.primaryTextColor()};
}

// objectWillChange fires for many model changes. Comparing looks means the style sheets are
// rebuilt only when one of these colours actually changed.
void CompositorTimelineToolbar::restyleIfRecoloured()
{
    // A style sheet set on the row re-polishes every control in it.
    if (styledLook_ != currentLook())
        restyleAll();
}

// The look is recorded first, so a restyleIfRecoloured triggered during this pass sees no
// difference and does not recurse.
void CompositorTimelineToolbar::restyleAll()
{
    styledLook_ = currentLook();
    const QColor surface = toQColor(model::surfaceColor(model_.appTheme()));
    const QColor divider = toQColor(view_.dividerColor());
    const QColor secondary = toQColor(model::secondaryTextColor(model_.appTheme()));
    // The ID selectors colour the toolbar, the scroll area and the row with the theme surface. The
    // transport and readout frames get fixed translucent black over it.
    setStyleSheet(u"#compositorTimelineToolbar, #toolbarScroll, #toolbarRow { background: %1; } "
                  "#compositorTimelineToolbar { border-bottom: 1px solid %2; } "
                  "#transport { background: #40000000; border-radius: 6px; } "
                  "#readout { background: #59000000; border: 1px solid %2; border-radius: 6px; }"_s
                      .arg(toolbarRgba(surface), toolbarRgba(divider)));
    // Only the time labels, the marker buttons and addMarker are coloured here; every other
    // control is coloured by the group restyle methods called next.
    restyle(currentTime_, u"color: %1;"_s.arg(toolbarRgba(system_color::cyan())));
    restyle(slash_, u"color: %1;"_s.arg(toolbarRgba(withAlpha(secondary, 0.6))));
    restyle(totalTime_, u"color: %1;"_s.arg(toolbarRgba(secondary)));
    plain(previousMarker_, secondary);
    plain(nextMarker_, secondary);
    restyle(addMarker_, toolbarPillStyle(system_color::cyan(), withAlpha(system_color::cyan(), 0.18), std::nullopt));
    tintSymbol(addMarker_, system_color::cyan());
    restyleTransport();
    restyleReadout();
    restyleChase();
    restyleClipEdits();
    restyleDistribution();
    restyleTrailing();
    applyTooltips();
}

bool CompositorTimelineToolbar::eventFilter(QObject* watched, QEvent* event)
{
    // Captions, style sheets and the first polish all change the buttons' widths after the row is built; a
    // width taken once let the scroll area squeeze the row and cut captions short.
    if (watched == row_ && event->type() == QEvent::LayoutRequest)
        fitRow();
    // The filter only observes and never consumes an event; every event continues to the row.
    return QWidget::eventFilter(watched, event);
}

// Polishing first makes the size hint include the style-sheet padding and fonts. Setting the
// minimum width to that hint makes the scroll area scroll rather than shrink the row below the
// width its captions need.
void CompositorTimelineToolbar::fitRow()
{
    row_->ensurePolished();
    row_->setMinimumWidth(row_->sizeHint().width());
}

}  // namespace tv::ui
