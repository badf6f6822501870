/*
 * Builds the patch bay panel from five parts: a header with the output-windows button, a row of
 * option pills, and the live canvas preview beside a side column. That column holds the inspector,
 * per-output cards and pattern tools. The output strip sits at the bottom. Signals from the view
 * model, the routing manager, the playlist hub and the interface state all lead to
 * scheduleRefresh. refreshNow then reapplies colours and pill states, shows or hides the
 * selection-dependent parts, and refreshes the inspector, preview and strip. The header and option
 * buttons change the model directly, and their look follows on the next refresh.
 */
#include "ui/patchbay/OutputPatchBayView.h"

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "output/OutputRoutingManager.h"
#include "playout/OutputWindows.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutServices.h"
#include "ui/common/DisclosureSection.h"
#include "ui/common/SwitchButton.h"
#include "ui/common/ThemeColors.h"
#include "ui/outputsettings/EdgeBlendingSettingsCardView.h"
#include "ui/outputsettings/HardwareColorPipelineCardView.h"
#include "ui/outputsettings/ScreenFitAndKeystoneCardView.h"
#include "ui/outputsettings/TestCardGeneratorCardView.h"
#include "ui/outputsettings/ToneGeneratorSettingsCardView.h"
#include "ui/patchbay/OutputCanvasPreview.h"
#include "ui/patchbay/OutputInspectorView.h"
#include "ui/patchbay/OutputPatchBayViewModel.h"
#include "ui/patchbay/OutputStripView.h"
#include "ui/patchbay/PatchBayLook.h"
#include "ui/patchbay/PatchBayPill.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStyle>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tv::ui {

namespace {

const QString kTestCardTip = QStringLiteral(
    "Show the Monoscope test card (circles + grid) on every real output instead of live video -- lighter on "
    "decode/compositing while you're setting up keystone or edge blending.");
const QString kSpanTip = QStringLiteral(
    "On: each output shows its own tiled slice of the canvas (Video Wall). Off: every output mirrors the same full "
    "canvas (Matrix).");

// The standard controls (menus, text fields) drawn light or dark.
QPalette controlsPalette(const PatchBayColors& colors)
{
    // In light appearance the standard palette is returned unchanged. Only dark appearance
    // replaces the field, button, text and highlight colours.
    QPalette palette = QApplication::style()->standardPalette();
    if (!colors.lightAppearance) {
        const QColor field = QColor::fromRgbF(0.13F, 0.13F, 0.14F);
        const QColor button = QColor::fromRgbF(0.24F, 0.24F, 0.26F);
        palette.setColor(QPalette::Base, field);
        palette.setColor(QPalette::AlternateBase, button);
        palette.setColor(QPalette::Text, Qt::white);
        palette.setColor(QPalette::Button, button);
        palette.setColor(QPalette::ButtonText, Qt::white);
        palette.setColor(QPalette::Window, colors.panel);
        palette.setColor(QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
        palette.setColor(QPalette::Highlight, system_color::cyan());
        palette.setColor(QPalette::HighlightedText, Qt::black);
    }
    return palette;
}

// Sets both WindowText and Text so the colour applies whichever role the widget draws its text
// with.
void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

}  // namespace

// A filled area with an optional rounded outline or a line along its bottom.
class OutputPatchBayView::Bar final : public QWidget {
public:
    using QWidget::QWidget;
    // Fill and line are plain fields. After changing them, the caller must call update(), as
    // applyColors does.
    QColor fill;
    QColor line;
    double radius = 0;  // 0: a bottom line; else an outlined rounded box

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, radius > 0);
        if (radius > 0) {
            QPainterPath shape;
            // Insetting by half a pixel puts the 1 px outline on pixel centres, so it stays crisp
            // and inside the widget.
            shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
            painter.fillPath(shape, fill);
            painter.setPen(QPen(line, 1));
            painter.drawPath(shape);
            return;
        }
        painter.fillRect(rect(), fill);
        // An invalid line colour draws only the fill, with no bottom line.
        if (line.isValid())
            painter.fillRect(QRect(0, height() - 1, width(), 1), line);
    }
};

OutputPatchBayView::OutputPatchBayView(const PanelServices& services, OutputPatchBayViewModel& viewModel,
                                       OutputPatcher& patcher, QWidget* parent)
    : QWidget(parent), services_(services), viewModel_(viewModel), patcher_(patcher)
{
    // The layout runs top to bottom: header, options, the canvas and side column sharing the
    // remaining height, a 1 px line, then the fixed-height strip.
    setMinimumSize(kMinimumContentSize);
    setAutoFillBackground(true);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    header_ = new Bar(this);
    buildHeader(header_);
    stack->addWidget(header_);
    options_ = new Bar(this);
    buildOptions(options_);
    stack->addWidget(options_);

    auto* workspace = new QHBoxLayout;
    workspace->setSpacing(0);
    workspace->addWidget(buildLiveCanvasPanel(), 1);
    auto* separator = new QWidget(this);
    separator->setFixedWidth(1);
    separator->setAutoFillBackground(true);
    separators_.append(separator);
    workspace->addWidget(separator);
    workspace->addWidget(buildSideColumn());
    stack->addLayout(workspace, 1);

    auto* stripLine = new QWidget(this);
    stripLine->setFixedHeight(1);
    stripLine->setAutoFillBackground(true);
    separators_.append(stripLine);
    stack->addWidget(stripLine);
    stripScroll_ = new QScrollArea(this);
    stripScroll_->setFrameShape(QFrame::NoFrame);
    stripScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripScroll_->setFixedHeight(kStripHeight);
    strip_ = new OutputStripView(viewModel_, patcher_);
    stripScroll_->setWidget(strip_);
    // Not resizable, so the strip keeps its own size and the scroll area does not stretch it to
    // the viewport.
    stripScroll_->setWidgetResizable(false);
    stack->addWidget(stripScroll_);

    // Connected before the first refreshNow, so any change signalled after construction schedules
    // another refresh.
    connectModels();
    refreshNow();
}

void OutputPatchBayView::buildHeader(QWidget* header)
{
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    title_ = new QLabel(QStringLiteral("OUTPUT PATCH BAY"), header);
    title_->setFont(patchBayFont(13, QFont::Black, true));
    canvasLine_ = new QLabel(header);
    canvasLine_->setFont(patchBayFont(11, QFont::Medium));
    titles->addWidget(title_);
    titles->addWidget(canvasLine_);
    row->addLayout(titles);
    row->addStretch(1);
    windowsButton_ = new PatchBayPill(QString(), header);
    windowsButton_->setFont(patchBayFont(11, QFont::Bold));
    connect(windowsButton_, &QAbstractButton::clicked, this, [this] {
        playout::PlaylistManager* hub = services_.hub;
        // Does nothing without a hub or an output-windows service. Otherwise it toggles based on
        // whether project output is active, and the button's title follows through
        // isProjectOutputActiveChanged.
        if (!hub || !hub->services().outputWindows)
            return;
        if (hub->isProjectOutputActive())
            hub->services().outputWindows->closeAllWindows();
        else
            hub->services().outputWindows->openOutputWindows();
    });
    row->addWidget(windowsButton_);
}

void OutputPatchBayView::buildOptions(QWidget* options)
{
    auto* row = new QHBoxLayout(options);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(10);
    const auto option = [&](const QString& title, const QString& tip) {
        auto* pill = new PatchBayPill(title, options);
        pill->setFont(patchBayFont(11, QFont::DemiBold));
        pill->setToolTip(tip);
        row->addWidget(pill);
        return pill;
    };
    testCard_ = option(QStringLiteral("Display Test Card"), kTestCardTip);
    connect(testCard_, &QAbstractButton::clicked, this, [this] {
        app::UIStateController* state = services_.interfaceState;
        if (!state)
            return;
        // Turning the overlay on selects Monoscope before enabling it, so the overlay never comes
        // up showing a different pattern. Turning it off leaves the selected pattern as it is.
        if (state->globalPatternOverlay()) {
            state->setGlobalPatternOverlay(false);
        } else {
            state->setSelectedTestPattern(QStringLiteral("Monoscope"));
            state->setGlobalPatternOverlay(true);
        }
    });
    span_ = option(QStringLiteral("Span Across Outputs"), kSpanTip);
    connect(span_, &QAbstractButton::clicked, this, [this] {
        if (output::OutputRoutingManager* routing = viewModel_.routing()) {
            // Any mode other than video wall switches to video wall, and video wall switches to
            // the independent matrix.
            const bool on = routing->canvasDistributionMode() == model::CanvasDistributionMode::videoWall;
            routing->setCanvasDistributionMode(on ? model::CanvasDistributionMode::independentMatrix
                                                  : model::CanvasDistributionMode::videoWall);
        }
    });
    blending_ = option(QStringLiteral("Edge Blending"), QString());
    connect(blending_, &QAbstractButton::clicked, this, [this] {
        if (output::OutputRoutingManager* routing = viewModel_.routing())
            routing->setEnableEdgeBlending(!routing->enableEdgeBlending());
    });
    row->addStretch(1);
}

QWidget* OutputPatchBayView::buildLiveCanvasPanel()
{
    livePanel_ = new QWidget(this);
    livePanel_->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(livePanel_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    liveTitle_ = new QLabel(QStringLiteral("LIVE CANVAS"), livePanel_);
    liveTitle_->setFont(patchBayFont(11, QFont::Bold, true));
    header->addWidget(liveTitle_);
    header->addStretch(1);
    preview_ = new OutputCanvasPreview(viewModel_, livePanel_);
    const auto liveSwitch = [&](const QString& label, const QString& tip, bool on,
                                bool OutputCanvasPreview::Switches::*field) {
        auto* toggle = new SwitchButton(label, livePanel_);
        toggle->setSmall(true);
        toggle->setFont(patchBayFont(11));
        toggle->setToolTip(tip);
        // Checked before its signal is connected, so setting the starting value does not write to
        // the preview.
        toggle->setChecked(on);
        connect(toggle, &QAbstractButton::toggled, this, [this, field](bool value) {
            // Reads the preview's current switches and changes one field, so the other three
            // toggles' settings are kept.
            OutputCanvasPreview::Switches switches = preview_->switches();
            switches.*field = value;
            preview_->setSwitches(switches);
        });
        liveSwitches_.append(toggle);
        header->addWidget(toggle);
    };
    liveSwitch(QStringLiteral("Labels"), QString(), true, &OutputCanvasPreview::Switches::showSliceLabels);
    liveSwitch(QStringLiteral("Blend Overlaps"), QString(), true, &OutputCanvasPreview::Switches::showBlendOverlaps);
    liveSwitch(QStringLiteral("Grid"), QStringLiteral("Overlay alignment gridlines on the selected output's preview"),
               false, &OutputCanvasPreview::Switches::showAlignmentGrid);
    liveSwitch(QStringLiteral("Snap"), QStringLiteral("Snap keystone corner drags to the alignment grid"), false,
               &OutputCanvasPreview::Switches::snapKeystoneToGrid);
    column->addLayout(header);
    column->addWidget(preview_, 1);
    return livePanel_;
}

QWidget* OutputPatchBayView::buildSideColumn()
{
    sideScroll_ = new QScrollArea(this);
    sideScroll_->setFixedWidth(kSideColumnWidth);
    sideScroll_->setFrameShape(QFrame::NoFrame);
    sideScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideScroll_->setWidgetResizable(true);
    auto* column = new QWidget;
    column->setAutoFillBackground(true);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(16);

    auto* box = new Bar(column);
    box->radius = 12;
    inspectorBox_ = box;
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(14, 14, 14, 14);
    inspector_ = new OutputInspectorView(viewModel_, patcher_, services_.interfaceState, box);
    boxLayout->addWidget(inspector_);
    stack->addWidget(box);

    // The selected output's cards, under its inspector.
    if (output::OutputRoutingManager* routing = viewModel_.routing()) {
        // The SDI manager is fetched through a callable service, and null is passed when that
        // service is absent.
        output::DeckLinkSDIManager* sdi = services_.sdi ? services_.sdi() : nullptr;
        // The per-output cards are built only when a routing manager exists, so the pointers
        // refreshNow checks can stay null.
        sdiCard_ = new HardwareColorPipelineCardView(*routing, services_.settings, sdi, column);
        stack->addWidget(sdiCard_);
        fitCard_ = new ScreenFitAndKeystoneCardView(*routing, services_.settings, services_.interfaceState,
                                                    viewModel_.validSelection(), column);
        stack->addWidget(fitCard_);
        blendCard_ = new EdgeBlendingSettingsCardView(*routing, services_.settings, column);
        stack->addWidget(blendCard_);
    }

    // Shown in place of the inspector and cards while nothing is selected.
    placeholder_ = new QWidget(column);
    auto* hint = new QVBoxLayout(placeholder_);
    hint->setContentsMargins(0, 60, 0, 0);
    hint->setSpacing(10);
    const auto text = [&](const QString& words, int pixels, QFont::Weight weight) {
        auto* label = new QLabel(words, placeholder_);
        label->setFont(patchBayFont(pixels, weight));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        hint->addWidget(label);
        // Order matters: applyColors gives entry 0, the title, the primary colour and entry 1 the
        // secondary colour.
        placeholderTexts_.append(label);
    };
    text(QStringLiteral("No output selected"), 13, QFont::DemiBold);
    text(QStringLiteral("Click an output on the canvas or in the list below to configure it."), 11, QFont::Normal);
    stack->addWidget(placeholder_);

    // Below either, always: the test card and the line-up tone.
    patternGroup_ = new DisclosureSection(QStringLiteral("Test Patterns & Tone Generator"), column);
    patternGroup_->header()->setFont(patchBayFont(12, QFont::Bold, true));
    auto* patterns = new QWidget;
    auto* patternStack = new QVBoxLayout(patterns);
    patternStack->setContentsMargins(0, 10, 0, 0);
    patternStack->setSpacing(16);
    // Each pattern card is added only when its service exists, and the section is created even if
    // it ends up empty.
    if (services_.interfaceState) {
        testCardCard_ = new TestCardGeneratorCardView(*services_.interfaceState, patterns);
        patternStack->addWidget(testCardCard_);
    }
    if (services_.hub) {
        toneCard_ = new ToneGeneratorSettingsCardView(services_.hub->audioEngine(), patterns);
        patternStack->addWidget(toneCard_);
    }
    patternGroup_->setContent(patterns);
    stack->addWidget(patternGroup_);
    stack->addStretch(1);
    sideScroll_->setWidget(column);
    return sideScroll_;
}

void OutputPatchBayView::connectModels()
{
    // Every watched signal only schedules a refresh, so a burst of changes is handed to
    // refreshSoon_ rather than rebuilding the panel once per signal.
    const auto later = [this] { scheduleRefresh(); };
    connect(&viewModel_, &OutputPatchBayViewModel::selectedOutputIndexChanged, this, later);
    connect(&viewModel_, &OutputPatchBayViewModel::themeChanged, this, later);
    if (output::OutputRoutingManager* routing = viewModel_.routing()) {
        using R = output::OutputRoutingManager;
        // Covers each routing value the panel shows: the canvas size and display list, the three
        // bound indices, keystone, blending and distribution mode.
        for (auto signal : {&R::changed, &R::canvasDisplaysChanged, &R::effectiveCanvasWidthChanged,
                            &R::effectiveCanvasHeightChanged, &R::syphonBoundOutputIndexChanged,
                            &R::deckLinkBoundOutputIndexChanged, &R::ndiBoundOutputIndexChanged,
                            &R::isKeystoneEnabledChanged, &R::enableEdgeBlendingChanged,
                            &R::canvasDistributionModeChanged})
            connect(routing, signal, this, later);
    }
    if (services_.hub)
        connect(services_.hub, &playout::PlaylistManager::isProjectOutputActiveChanged, this, later);
    if (services_.interfaceState)
        connect(services_.interfaceState, &app::UIStateController::changed, this, later);
}

void OutputPatchBayView::scheduleRefresh()
{
    refreshSoon_.request();
}

QString OutputPatchBayView::canvasLine() const
{
    const output::OutputRoutingManager* routing = viewModel_.routing();
    if (!routing)
        return {};
    // Renders as, for example, "1920 × 1080 px  •  2 outputs configured", and as an empty line
    // without routing.
    return QStringLiteral("%1 \u00D7 %2 px  \u2022  %3 outputs configured")
        .arg(routing->effectiveCanvasWidth())
        .arg(routing->effectiveCanvasHeight())
        .arg(routing->canvasDisplays().size());
}

void OutputPatchBayView::styleOption(PatchBayPill* pill, bool on)
{
    const PatchBayColors colors = viewModel_.colors();
    const QColor cyan = system_color::cyan();
    // On shows a cyan tint with cyan text and border, and off uses the panel fill with the primary
    // text colour and the theme border.
    pill->setLook(on ? PatchBayPill::Look{withAlpha(cyan, 0.25), cyan, cyan, 6}
                     : PatchBayPill::Look{colors.panel, colors.primaryText, colors.border, 6});
}

void OutputPatchBayView::applyColors(const PatchBayColors& colors)
{
    // Setting a palette re-polishes every child: only when the theme moved.
    if (appliedColors_ == colors)
        return;
    appliedColors_ = colors;
    // The inspector gets the dark or light control palette, and its own labels are coloured by the
    // inspector's applyColors.
    inspector_->setPalette(controlsPalette(colors));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colors.background);
    setPalette(palette);
    for (Bar* bar : {header_, options_}) {
        bar->fill = colors.surface;
        bar->line = colors.border;
        // The bars paint from their fields, not a palette, so they must be asked to repaint.
        bar->update();
    }
    auto* box = static_cast<Bar*>(inspectorBox_);
    box->fill = colors.panel;
    box->line = colors.border;
    box->update();
    for (QWidget* line : separators_) {
        QPalette linePalette = line->palette();
        linePalette.setColor(QPalette::Window, colors.border);
        line->setPalette(linePalette);
    }
    QPalette livePalette = livePanel_->palette();
    livePalette.setColor(QPalette::Window, colors.background);
    livePanel_->setPalette(livePalette);
    QPalette sidePalette = sideScroll_->widget()->palette();
    sidePalette.setColor(QPalette::Window, colors.surface);
    sideScroll_->widget()->setPalette(sidePalette);
    sideScroll_->viewport()->setPalette(sidePalette);
    QPalette stripPalette = stripScroll_->viewport()->palette();
    stripPalette.setColor(QPalette::Window, colors.surface);
    stripScroll_->viewport()->setPalette(stripPalette);
    // Without auto-fill, the viewport would not paint the surface colour set just above it.
    stripScroll_->viewport()->setAutoFillBackground(true);
    setTextColor(title_, colors.primaryText);
    setTextColor(canvasLine_, colors.secondaryText);
    setTextColor(liveTitle_, colors.secondaryText);
    for (SwitchButton* toggle : liveSwitches_)
        toggle->setLabelColor(colors.primaryText);
    patternGroup_->setColors(colors.primaryText, system_color::yellow());
    // Relies on the two placeholder labels added in buildSideColumn.
    setTextColor(placeholderTexts_[0], colors.primaryText);
    setTextColor(placeholderTexts_[1], colors.secondaryText);
}

void OutputPatchBayView::refreshNow()
{
    applyColors(viewModel_.colors());
    if (const QString line = canvasLine(); canvasLine_->text() != line)
        canvasLine_->setText(line);
    const bool active = services_.hub && services_.hub->isProjectOutputActive();
    const QString windowsTitle = active ? QStringLiteral("Close Output Windows") : QStringLiteral("Open Output Windows");
    // The text is set only when the hub's state changes the title. After retitling, updateGeometry
    // lets the layout resize the pill to fit the new text.
    const bool retitled = windowsButton_->text() != windowsTitle;
    if (retitled) {
        windowsButton_->setText(windowsTitle);
        windowsButton_->setAccessibleName(windowsTitle);
    }
    // Red with a stop glyph while output windows are open, and cyan with a play glyph while they
    // are closed.
    windowsButton_->setLook({active ? withAlpha(system_color::red(), 0.8) : withAlpha(system_color::cyan(), 0.85),
                             Qt::white, QColor(), 6, active ? PatchBayPill::Glyph::stop : PatchBayPill::Glyph::play});
    if (retitled)
        windowsButton_->updateGeometry();
    styleOption(testCard_, services_.interfaceState && services_.interfaceState->globalPatternOverlay());
    const output::OutputRoutingManager* routing = viewModel_.routing();
    // The option pills are styled as on only when their service exists and the setting is on.
    styleOption(span_, routing && routing->canvasDistributionMode() == model::CanvasDistributionMode::videoWall);
    styleOption(blending_, routing && routing->enableEdgeBlending());

    const std::optional<qint64> selection = viewModel_.validSelection();
    const bool selected = selection.has_value();
    // The inspector and cards are shown only with a valid selection, and the placeholder
    // otherwise. The fit card is told the selection only while one exists.
    inspectorBox_->setVisible(selected);
    for (QWidget* card : std::initializer_list<QWidget*>{sdiCard_, fitCard_, blendCard_})
        if (card)
            card->setVisible(selected);
    if (fitCard_ && selected)
        fitCard_->setSelectedSliceIndex(selection);
    placeholder_->setVisible(!selected);
    // The child views refresh last, after visibility has been settled.
    inspector_->refresh();
    preview_->refresh();
    strip_->refresh();
}

}  // namespace tv::ui
