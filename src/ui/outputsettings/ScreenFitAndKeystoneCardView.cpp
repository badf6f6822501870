/*
 * Builds a card with a screen fit section and a keystone section for the output chosen by index_,
 * and binds both to the routing manager, the theme settings and the interface state. The fit
 * section holds two overlay switches, a four-button mode bar and a custom X/Y scale panel. The
 * keystone section holds a reset button, an enable switch and four corner blocks, each with an X
 * and a Y slider and numeric field. Every edit writes straight to the manager, and every model,
 * theme or interface change requests gate_, whose refresh rereads all values and colours. Fit
 * values are written by copying the whole canvas display list, changing the selected entry and
 * setting the list back.
 */
#include "ui/outputsettings/ScreenFitAndKeystoneCardView.h"

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "output/OutputRoutingManager.h"
#include "ui/common/DoubleSlider.h"
#include "ui/common/InlineNumericField.h"
#include "ui/common/SwitchButton.h"
#include "ui/common/ThemeColors.h"
#include "ui/patchbay/PatchBayLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tv::ui {

namespace {

using model::VideoWallGravity;
using Corner = model::CanvasDisplayConfig::KeystoneCorner;

// One entry per mode button: the gravity it writes, its caption, its icon and its tooltip.
struct ModeRow {
    VideoWallGravity mode;
    const char* title;
    Symbol symbol;
    const char* help;
};

// The order here sets the buttons from left to right and the slots of modeButtons_. Both
// modeButton and refresh map a mode to its button by searching this table.
constexpr std::array<ModeRow, 4> kModes{{
    {VideoWallGravity::fit, "Fit", Symbol::arrowsUpDown, "Fit / Letterbox (Preserve aspect ratio)"},
    {VideoWallGravity::fill, "Fill", Symbol::fullScreen, "Fill / Crop (Zoom to fill screen)"},
    {VideoWallGravity::stretch, "Stretch", Symbol::windowOnRectangle, "Stretch to Screen (Distort to fit)"},
    {VideoWallGravity::custom, "Custom", Symbol::sliders, "Custom Scale (Manual X/Y zoom factors)"},
}};

// The title at position c labels the block whose controls address Corner(c), so this list follows
// that enum's order.
constexpr std::array<const char*, 4> kCornerTitles{"Top Left", "Top Right", "Bottom Left", "Bottom Right"};

const QString kHudTip = QStringLiteral("Displays live Canvas & HDMI resolution diagnostics on monitor corner");
const QString kGridTip = QStringLiteral("Displays a green line-up grid with corner and centre marks over the program outputs");
const QString kNoOutputFit = QStringLiteral(
    "No output selected \u2014 choose one from the canvas or the output list to adjust its screen fit.");
const QString kNoOutputKeystone = QStringLiteral(
    "No output selected \u2014 choose one from the canvas or the output list to adjust its keystone.");
// Shown in the corners' place when an output is selected but keystone is off; refresh swaps it
// with kNoOutputKeystone.
const QString kBypassed = QStringLiteral(
    "Keystone alignment is currently bypassed. Enable above to adjust projector geometry and warp settings.");

// Makes a word-wrapped 10-point label with a small top margin; its colour is set in refresh so it
// follows the theme.
QLabel* hint(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(patchBayFont(10));
    label->setWordWrap(true);
    label->setContentsMargins(0, 2, 0, 0);
    return label;
}

// Without settings the palette is darkMode at brightness 0, and since connectModels then connects
// no theme signals, it stays that way.
PatchBayColors colorsOf(app::SettingsManager* settings)
{
    return settings ? patchBayColors(settings->appTheme(), settings->themeBrightness())
                    : patchBayColors(model::AppTheme::darkMode, 0);
}

}  // namespace

// Both sections are built before connectModels and refresh, because refresh dereferences every
// widget pointer they store. The final direct refresh fills the controls without waiting for a
// model signal.
ScreenFitAndKeystoneCardView::ScreenFitAndKeystoneCardView(output::OutputRoutingManager& routing,
                                                           app::SettingsManager* settings,
                                                           app::UIStateController* interfaceState,
                                                           std::optional<qint64> selectedSliceIndex, QWidget* parent)
    : CardFrame(14, 14, 12, parent),
      routing_(routing),
      settings_(settings),
      interfaceState_(interfaceState),
      index_(selectedSliceIndex),
      gate_(this, [this] { refresh(); })
{
    stack()->addWidget(buildFitSection());
    divider_ = new QWidget(this);
    divider_->setFixedHeight(1);
    divider_->setAutoFillBackground(true);
    stack()->addWidget(divider_);
    stack()->addWidget(buildKeystoneSection());
    setRefreshGate(&gate_);
    connectModels();
    refresh();
}

QWidget* ScreenFitAndKeystoneCardView::buildFitSection()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    fitHeader_ = new CardHeader(Symbol::aspectRatio, QStringLiteral("SCREEN FIT & SCALING"), section);
    header->addWidget(fitHeader_);
    header->addStretch(1);
    hud_ = new SwitchButton(QStringLiteral("Resolution HUD"), section);
    hud_->setSmall(true);
    hud_->setTint(system_color::cyan());
    hud_->setFont(patchBayFont(10, QFont::DemiBold));
    hud_->setToolTip(kHudTip);
    // Without an interface state the two switches are disabled, and their click slots check it
    // again, so nothing is written.
    hud_->setEnabled(interfaceState_ != nullptr);
    connect(hud_, &QAbstractButton::clicked, this, [this](bool on) {
        if (interfaceState_)
            interfaceState_->setShowResolutionHUD(on);
    });
    header->addWidget(hud_);
    // Like the HUD, the grid is drawn over every program output.
    grid_ = new SwitchButton(QStringLiteral("Calibration Grid"), section);
    grid_->setSmall(true);
    grid_->setTint(system_color::green());
    grid_->setFont(patchBayFont(10, QFont::DemiBold));
    grid_->setToolTip(kGridTip);
    grid_->setEnabled(interfaceState_ != nullptr);
    connect(grid_, &QAbstractButton::clicked, this, [this](bool on) {
        if (interfaceState_)
            interfaceState_->setShowCalibrationGrid(on);
    });
    header->addWidget(grid_);
    column->addLayout(header);

    fitPlaceholder_ = hint(kNoOutputFit, section);
    column->addWidget(fitPlaceholder_);

    modeBar_ = new CardFrame(0, 0, 6, section);
    modeBar_->setFixedHeight(28);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(0);
    modeBar_->stack()->addLayout(bar);
    // Each mode gets a button, and a 1-pixel separator goes only between neighbours, so four
    // buttons get three separators. Each separator is kept in modeSeparators_ for refresh to
    // colour.
    for (size_t i = 0; i < kModes.size(); ++i) {
        const ModeRow& row = kModes[i];
        auto* button = new CardButton(QString::fromLatin1(row.title), row.symbol, modeBar_);
        button->setToolTip(QString::fromLatin1(row.help));
        button->setRadius(0);
        button->setPadding(4, 0);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        const VideoWallGravity mode = row.mode;
        // mode is copied into the lambda, since row is a reference into the table read inside this
        // loop.
        connect(button, &QAbstractButton::clicked, this, [this, mode] { writeMode(mode); });
        bar->addWidget(button, 1);
        modeButtons_[i] = button;
        if (i + 1 < kModes.size()) {
            auto* separator = new QWidget(modeBar_);
            separator->setFixedWidth(1);
            separator->setAutoFillBackground(true);
            separator->setContentsMargins(0, 4, 0, 4);
            auto* holder = new QVBoxLayout;
            holder->setContentsMargins(0, 4, 0, 4);
            holder->addWidget(separator);
            bar->addLayout(holder);
            modeSeparators_.append(separator);
        }
    }
    column->addWidget(modeBar_);

    customPanel_ = new CardFrame(8, 6, 6, section);
    // Axis 0 is X and axis 1 is Y, the same index used by scaleSliders_, scaleFields_ and refresh.
    // Slider and field both write through writeScale, and the field reads back through scale.
    for (int axis = 0; axis < 2; ++axis) {
        const bool vertical = axis == 1;
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(vertical ? QStringLiteral("Scale Y:") : QStringLiteral("Scale X:"), customPanel_);
        label->setFont(patchBayFont(10, QFont::Bold));
        label->setFixedWidth(50);
        auto* slider = new DoubleSlider(kScaleMinimum, kScaleMaximum, 0, customPanel_);
        connect(slider, &DoubleSlider::valueEdited, this, [this, vertical](double v) { writeScale(vertical, v); });
        scaleSliders_[axis] = slider;
        auto* field = new InlineNumericField([this, vertical] { return scale(vertical); },
                                             [this, vertical](double v) { writeScale(vertical, v); },
                                             {kScaleMinimum, kScaleMaximum}, 2, 44, customPanel_);
        scaleFields_[axis] = field;
        row->addWidget(label);
        row->addWidget(slider, 1);
        row->addWidget(field);
        customPanel_->stack()->addLayout(row);
    }
    column->addWidget(customPanel_);
    return section;
}

QWidget* ScreenFitAndKeystoneCardView::buildKeystoneSection()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    keystoneHeader_ = new CardHeader(Symbol::displayPair, QStringLiteral("4-CORNER KEYSTONE & ALIGNMENT"), section);
    header->addWidget(keystoneHeader_);
    header->addStretch(1);
    reset_ = new CardButton(QStringLiteral("Reset"), Symbol::restore, section);
    reset_->setFontPixels(10);
    reset_->setPadding(8, 4);
    const QColor yellow = system_color::yellow();
    reset_->setLook({withAlpha(yellow, 0.15), yellow, QColor(), QColor(), true});
    // Reset goes straight to the manager without the selected index, unlike the corner writes.
    connect(reset_, &QAbstractButton::clicked, this, [this] { routing_.resetKeystone(); });
    header->addWidget(reset_);
    column->addLayout(header);

    keystone_ = new SwitchButton(QStringLiteral("Enable 4-Corner Keystone Warping"), section);
    keystone_->setSmall(true);
    keystone_->setTint(system_color::purple());
    keystone_->setFont(patchBayFont(11, QFont::Bold));
    keystone_->setContentsMargins(0, 4, 0, 4);
    // The switch writes the global enabled flag; refresh reads it back and shows or hides the
    // corner panel.
    connect(keystone_, &QAbstractButton::clicked, this, [this](bool on) { routing_.setKeystoneEnabled(on); });
    auto* enableRow = new QHBoxLayout;
    enableRow->setContentsMargins(0, 4, 0, 4);
    enableRow->addWidget(keystone_);
    enableRow->addStretch(1);
    column->addLayout(enableRow);

    keystonePlaceholder_ = hint(kNoOutputKeystone, section);
    column->addWidget(keystonePlaceholder_);

    cornerPanel_ = new CardFrame(10, 10, 8, section);
    // c is both the index into the per-corner arrays and the KeystoneCorner value that corner and
    // writeCorner pass on. The lambdas below copy c and axis because the loop variables do not
    // outlive the loop.
    for (int c = 0; c < 4; ++c) {
        auto* block = new CardFrame(8, 6, 6, cornerPanel_);
        auto* title = new QLabel(QString::fromLatin1(kCornerTitles[size_t(c)]), block);
        title->setFont(patchBayFont(11, QFont::Bold, true));
        setLabelColor(title, system_color::purple());
        cornerTitles_[size_t(c)] = title;
        block->stack()->addWidget(title);
        auto* axes = new QHBoxLayout;
        axes->setSpacing(12);
        for (int axis = 0; axis < 2; ++axis) {
            auto* group = new QHBoxLayout;
            group->setSpacing(6);
            auto* label = new QLabel(axis == 0 ? QStringLiteral("X:") : QStringLiteral("Y:"), block);
            label->setFont(patchBayFont(10, QFont::Bold));
            auto* slider = new DoubleSlider(kCornerMinimum, kCornerMaximum, 0, block);
            connect(slider, &DoubleSlider::valueEdited, this, [this, c, axis](double v) { writeCorner(c, axis, v); });
            auto* field = new InlineNumericField(
                [this, c, axis] {
                    // The field rereads the manager each time it refreshes, taking x for axis 0
                    // and y for axis 1.
                    const QPointF point = corner(c);
                    return axis == 0 ? point.x() : point.y();
                },
                [this, c, axis](double v) { writeCorner(c, axis, v); }, {kCornerMinimum, kCornerMaximum}, 2, 44,
                block);
            cornerSliders_[size_t(c)][size_t(axis)] = slider;
            cornerFields_[size_t(c)][size_t(axis)] = field;
            group->addWidget(label);
            group->addWidget(slider, 1);
            group->addWidget(field);
            axes->addLayout(group, 1);
        }
        block->stack()->addLayout(axes);
        cornerBlocks_[size_t(c)] = block;
        cornerPanel_->stack()->addWidget(block);
    }
    column->addWidget(cornerPanel_);
    return section;
}

void ScreenFitAndKeystoneCardView::connectModels()
{
    // Every signal goes through gate_, so a burst of changes gives one refresh, and a hidden card
    // refreshes once when it is next shown. A null settings or interface pointer leaves those
    // signals unconnected.
    const auto later = [this] { gate_.request(); };
    connect(&routing_, &output::OutputRoutingManager::changed, this, later);
    connect(&routing_, &output::OutputRoutingManager::canvasDisplaysChanged, this, later);
    connect(&routing_, &output::OutputRoutingManager::isKeystoneEnabledChanged, this, later);
    if (settings_) {
        connect(settings_, &app::SettingsManager::appThemeChanged, this, later);
        connect(settings_, &app::SettingsManager::themeBrightnessChanged, this, later);
    }
    if (interfaceState_)
        connect(interfaceState_, &app::UIStateController::changed, this, later);
}

void ScreenFitAndKeystoneCardView::setSelectedSliceIndex(std::optional<qint64> index)
{
    // The same index does nothing. A new one refreshes at once rather than through the gate, so
    // the controls switch to the new output even while the card is hidden.
    if (index == index_)
        return;
    index_ = index;
    refresh();
}

bool ScreenFitAndKeystoneCardView::indexInRange() const
{
    // The list is read on every call, so an output removed since the last refresh is caught here.
    // With three outputs, index 2 is in range and indexes 3 and -1 are not.
    return index_ && *index_ >= 0 && *index_ < routing_.canvasDisplays().size();
}

VideoWallGravity ScreenFitAndKeystoneCardView::mode() const
{
    // An out-of-range index, an unset mode or text that names no mode all read as stretch.
    if (!indexInRange())
        return VideoWallGravity::stretch;
    const auto& stored = routing_.canvasDisplays()[*index_].screenFitMode;
    if (!stored)
        return VideoWallGravity::stretch;
    // The null pointer only selects the fromString overload for VideoWallGravity by its type; the
    // string decides the value.
    return model::fromString(*stored, static_cast<VideoWallGravity*>(nullptr)).value_or(VideoWallGravity::stretch);
}

void ScreenFitAndKeystoneCardView::writeMode(VideoWallGravity mode)
{
    if (!indexInRange())
        return;
    // The whole list is copied and set back with only the selected entry's mode text changed; an
    // out-of-range index returns before any copy.
    QList<model::CanvasDisplayConfig> outputs = routing_.canvasDisplays();
    outputs[*index_].screenFitMode = model::toString(mode);
    routing_.setCanvasDisplays(std::move(outputs));
}

double ScreenFitAndKeystoneCardView::scale(bool vertical) const
{
    // An unset scale reads 1.0, as does an out-of-range index, matching the 1.0 that the field and
    // slider show.
    if (!indexInRange())
        return 1.0;
    const model::CanvasDisplayConfig& output = routing_.canvasDisplays()[*index_];
    return (vertical ? output.screenFitCustomScaleY : output.screenFitCustomScaleX).value_or(1.0);
}

void ScreenFitAndKeystoneCardView::writeScale(bool vertical, double value)
{
    // Non-finite values such as NaN or infinity are dropped before the list is copied, so they
    // never reach the stored scale.
    if (!indexInRange() || !std::isfinite(value))
        return;
    QList<model::CanvasDisplayConfig> outputs = routing_.canvasDisplays();
    (vertical ? outputs[*index_].screenFitCustomScaleY : outputs[*index_].screenFitCustomScaleX) = value;
    routing_.setCanvasDisplays(std::move(outputs));
}

QPointF ScreenFitAndKeystoneCardView::corner(int c) const
{
    // Corners need only an index, not one in range. A negative index is clamped to 0, so -2 reads
    // output 0's corner; a past-end index goes to the manager as it is.
    if (!index_)
        return {};
    return routing_.keystoneCorner(std::max<qint64>(0, *index_), Corner(c));
}

void ScreenFitAndKeystoneCardView::writeCorner(int c, int axis, double value)
{
    if (!index_ || !std::isfinite(value))
        return;
    // Rereads the corner and replaces only the edited axis. Editing Y of (0.1, 0.2) to 0.3 sends
    // (0.1, 0.3), so the other axis keeps its stored value.
    const QPointF point = corner(c);
    routing_.setKeystoneCorner(std::max<qint64>(0, *index_), Corner(c), axis == 0 ? value : point.x(),
                               axis == 1 ? value : point.y());
}

CardButton* ScreenFitAndKeystoneCardView::modeButton(VideoWallGravity mode) const
{
    // Returns null for a mode that has no entry in kModes.
    for (size_t i = 0; i < kModes.size(); ++i)
        if (kModes[i].mode == mode)
            return modeButtons_[i];
    return nullptr;
}

// Applies theme colours first, then the overlay switch states, then the fit section and the
// keystone section. Palettes and check states are set only when they differ, so a refresh with
// nothing changed leaves those widgets alone.
void ScreenFitAndKeystoneCardView::refresh()
{
    const PatchBayColors colors = colorsOf(settings_);
    // This is the border colour at half its own alpha: an opaque border gives 0.5 and one at 0.4
    // gives 0.2. It frames the mode bar, the custom panel and the corner blocks.
    const QColor halfBorder = withAlpha(colors.border, colors.border.alphaF() * 0.5);
    setColors(colors.panel, colors.border);
    QPalette dividerPalette = divider_->palette();
    if (dividerPalette.color(QPalette::Window) != colors.border) {
        dividerPalette.setColor(QPalette::Window, colors.border);
        divider_->setPalette(dividerPalette);
    }
    fitHeader_->setColors(system_color::blue(), colors.primaryText);
    keystoneHeader_->setColors(system_color::purple(), colors.primaryText);
    hud_->setLabelColor(colors.secondaryText);
    grid_->setLabelColor(colors.secondaryText);
    keystone_->setLabelColor(colors.primaryText);
    setLabelColor(fitPlaceholder_, colors.secondaryText);
    setLabelColor(keystonePlaceholder_, colors.secondaryText);
    // The scale and axis labels take their box's text colour.
    setBoxLabelColor(customPanel_, colors.secondaryText);
    for (CardFrame* block : cornerBlocks_)
        setBoxLabelColor(block, colors.secondaryText);

    // A switch is set only when it differs from the stored flag, and setChecked does not emit
    // clicked, so the click slots never write the flag back.
    if (interfaceState_ && hud_->isChecked() != interfaceState_->showResolutionHUD())
        hud_->setChecked(interfaceState_->showResolutionHUD());
    if (interfaceState_ && grid_->isChecked() != interfaceState_->showCalibrationGrid())
        grid_->setChecked(interfaceState_->showCalibrationGrid());

    // selected only checks that an index exists, so an out-of-range one still shows the mode bar,
    // with stretch highlighted.
    const bool selected = index_.has_value();
    fitPlaceholder_->setVisible(!selected);
    modeBar_->setVisible(selected);
    modeBar_->setColors(halfBorder, colors.border);
    for (QWidget* separator : modeSeparators_) {
        QPalette palette = separator->palette();
        if (palette.color(QPalette::Window) != colors.border) {
            palette.setColor(QPalette::Window, colors.border);
            separator->setPalette(palette);
        }
    }
    const VideoWallGravity current = mode();
    const QColor cyan = system_color::cyan();
    // Only the button for the current mode gets the blue-tinted cyan look; the others are
    // transparent with secondary text.
    for (size_t i = 0; i < kModes.size(); ++i) {
        const bool on = kModes[i].mode == current;
        modeButtons_[i]->setLook(on ? CardButton::Look{withAlpha(system_color::blue(), 0.2), cyan, QColor(), QColor(),
                                                       true}
                                    : CardButton::Look{Qt::transparent, colors.secondaryText, QColor(), QColor(),
                                                       false});
    }
    // The scale panel shows only for a selected output in custom mode, and its controls are
    // refreshed only then.
    const bool custom = selected && current == VideoWallGravity::custom;
    customPanel_->setVisible(custom);
    customPanel_->setColors(halfBorder);
    if (custom) {
        for (int axis = 0; axis < 2; ++axis) {
            // A slider being dragged keeps its position, so the refresh that follows its own
            // writes does not move it under the pointer. The field is refreshed either way and
            // rereads scale.
            if (!scaleSliders_[size_t(axis)]->isDragging())
                scaleSliders_[size_t(axis)]->setDoubleValue(scale(axis == 1));
            scaleFields_[size_t(axis)]->refresh();
        }
    }

    // The enabled flag is global, so the switch shows it even when no output is selected.
    const bool enabled = routing_.isKeystoneEnabled();
    if (keystone_->isChecked() != enabled)
        keystone_->setChecked(enabled);
    keystonePlaceholder_->setText(selected ? kBypassed : kNoOutputKeystone);
    // No selection shows kNoOutputKeystone; a selection with keystone off shows kBypassed; a
    // selection with keystone on hides the placeholder and shows the corners.
    keystonePlaceholder_->setVisible(!selected || !enabled);
    const bool corners = selected && enabled;
    cornerPanel_->setVisible(corners);
    // Black at alpha 51 of 255, about 20% opacity, behind the four corner blocks.
    cornerPanel_->setColors(QColor(0, 0, 0, 51));
    for (CardFrame* block : cornerBlocks_)
        block->setColors(halfBorder);
    if (corners) {
        for (int c = 0; c < 4; ++c) {
            // Each corner is read once, and that point feeds both its X and its Y controls.
            const QPointF point = corner(c);
            for (int axis = 0; axis < 2; ++axis) {
                DoubleSlider* slider = cornerSliders_[size_t(c)][size_t(axis)];
                if (!slider->isDragging())
                    slider->setDoubleValue(axis == 0 ? point.x() : point.y());
                cornerFields_[size_t(c)][size_t(axis)]->refresh();
            }
        }
    }
}

}  // namespace tv::ui
