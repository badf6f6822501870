/*
 * Builds the inspector form for the output selected in the view model and keeps it in step with
 * the routing model. Each control writes straight through OutputPatcher, and only when the view
 * model reports a valid selection. The routing and interface-state signals lead back to refresh(),
 * which rereads every value without letting the controls echo those writes back to the patcher.
 * refresh() sets the swatch, role and colours, then refreshValues() updates each control. The
 * Output menu rebuilds its items both during a refresh and each time it opens, so it can offer a
 * screen that was connected in the meantime.
 */
#include "ui/patchbay/OutputInspectorView.h"

#include "app/UIStateController.h"
#include "model/CanvasDisplayConfig.h"
#include "output/OutputRoutingManager.h"
#include "ui/common/OutputIdentificationColor.h"
#include "ui/common/SwitchButton.h"
#include "ui/common/ThemeColors.h"
#include "ui/patchbay/OutputPatchBayViewModel.h"
#include "ui/patchbay/OutputPatcher.h"
#include "ui/patchbay/PatchBayLook.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tv::ui {

namespace {

// Fixed caption width so the controls in each row line up in a single column.
constexpr int kRowLabelWidth = 74;
constexpr int kSideFieldWidth = 60;

struct SignalChoice {
    const char* text;
    const char* raw;
};
// Each raw string is used both as the item data passed to setSignalType and as the key
// refreshValues matches with findData against the model's signal type.
constexpr std::array<SignalChoice, 3> kSignalChoices{{{"Full Composite (RGB+A)", "color"},
                                                      {"Fill Only (Solid RGB)", "fill"},
                                                      {"Key Matte Only (Alpha as Grayscale)", "key"}}};
// The item data is the angle in degrees, and refreshValues matches the model's stored angle
// against these values exactly.
constexpr std::array<int, 4> kOrientations{0, 90, 180, 270};

}  // namespace

// The Output menu: its items are read again each time it opens, so a
// screen plugged in meanwhile is offered.
class OutputInspectorView::DestinationMenu final : public QComboBox {
public:
    explicit DestinationMenu(OutputInspectorView& owner) : QComboBox(&owner), owner_(owner) {}
    // Kept parallel to the combo's items: item i activates offered[i]. fillOutputMenu is what
    // keeps both in step.
    QList<OfferedDestination> offered;

    // The list is refilled before the popup opens so that the open menu reflects the current
    // screens and SDI availability.
    void showPopup() override
    {
        owner_.fillOutputMenu();
        QComboBox::showPopup();
    }

private:
    OutputInspectorView& owner_;
};

OutputInspectorView::OutputInspectorView(OutputPatchBayViewModel& viewModel, OutputPatcher& patcher,
                                         app::UIStateController* interfaceState, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), patcher_(patcher), interfaceState_(interfaceState)
{
    setFont(patchBayFont(11));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    swatch_ = new QWidget(this);
    swatch_->setFixedSize(10, 10);
    role_ = new QLabel(this);
    role_->setFont(patchBayFont(12, QFont::ExtraBold, true));
    header->addWidget(swatch_);
    header->addWidget(role_);
    header->addStretch(1);
    column->addLayout(header);

    name_ = new QLineEdit(this);
    name_->setPlaceholderText(QStringLiteral("Name"));
    name_->setFont(patchBayFont(12));
    // Writes on every keystroke through textEdited, which setText never triggers, so a refresh
    // does not write the name back to the patcher.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const auto index = viewModel_.validSelection())
            patcher_.setName(*index, text);
    });
    column->addWidget(name_);
    column->addWidget(divider());

    const auto row = [&](const QString& label, QWidget* control) {
        auto* line = new QHBoxLayout;
        auto* caption = new QLabel(label, this);
        caption->setFont(patchBayFont(11, QFont::DemiBold));
        caption->setFixedWidth(kRowLabelWidth);
        rowLabels_.append(caption);
        line->addWidget(caption);
        line->addWidget(control, 1);
        column->addLayout(line);
    };

    auto* destinations = new DestinationMenu(*this);
    output_ = destinations;
    output_->setAccessibleName(QStringLiteral("Output"));
    // Drops the click when no output is selected or the item falls outside the stored list.
    // Otherwise it patches the selected output to the item's destination.
    connect(output_, &QComboBox::activated, this, [this, destinations](int item) {
        const auto index = viewModel_.validSelection();
        if (!index || item < 0 || item >= destinations->offered.size())
            return;
        patcher_.assignDestination(destinations->offered[item].destination, *index);
    });
    row(QStringLiteral("Output:"), output_);
    destinationWarning_ = new QLabel(this);
    destinationWarning_->setFont(patchBayFont(11, QFont::DemiBold));
    destinationWarning_->setWordWrap(true);
    // The same orange palette is used for the display-mode note below.
    QPalette warningPalette = destinationWarning_->palette();
    warningPalette.setColor(QPalette::WindowText, system_color::orange());
    destinationWarning_->setPalette(warningPalette);
    destinationWarning_->hide();
    column->addWidget(destinationWarning_);

    format_ = new QComboBox(this);
    format_->setAccessibleName(QStringLiteral("Format"));
    for (const FormatPreset& preset : formatPresets())
        format_->addItem(preset.label, preset.label);
    // The custom item carries kCustomFormat as its data instead of a preset label. refreshValues
    // looks items up by this data and shows the W/H row only when the custom item is selected.
    format_->addItem(QStringLiteral("Custom Resolution..."), kCustomFormat);
    connect(format_, &QComboBox::activated, this, [this](int item) {
        if (const auto index = viewModel_.validSelection())
            patcher_.selectFormat(*index, format_->itemData(item).toString());
    });
    row(QStringLiteral("Format:"), format_);

    customRow_ = new QWidget(this);
    auto* custom = new QHBoxLayout(customRow_);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->setSpacing(6);
    const auto sideField = [&](const QString& caption, bool isWidth) {
        auto* label = new QLabel(caption, customRow_);
        label->setFont(patchBayFont(10, QFont::Bold));
        rowLabels_.append(label);
        auto* field = new QLineEdit(customRow_);
        field->setFixedWidth(kSideFieldWidth);
        field->setAccessibleName(isWidth ? QStringLiteral("Width") : QStringLiteral("Height"));
        // Commits only when editing finishes, on Return or focus loss, so partial numbers are
        // never sent to the patcher.
        connect(field, &QLineEdit::editingFinished, this, [this, field, isWidth] { commitSide(field, isWidth); });
        custom->addWidget(label);
        custom->addWidget(field);
        return field;
    };
    width_ = sideField(QStringLiteral("W:"), true);
    height_ = sideField(QStringLiteral("H:"), false);
    custom->addStretch(1);
    column->addWidget(customRow_);
    displayModeNote_ = new QLabel(this);
    displayModeNote_->setObjectName(QStringLiteral("DisplayModeNote"));
    displayModeNote_->setFont(patchBayFont(11, QFont::DemiBold));
    displayModeNote_->setWordWrap(true);
    displayModeNote_->setPalette(warningPalette);
    displayModeNote_->hide();
    column->addWidget(displayModeNote_);

    signal_ = new QComboBox(this);
    signal_->setAccessibleName(QStringLiteral("Signal"));
    for (const SignalChoice& choice : kSignalChoices)
        signal_->addItem(QString::fromUtf8(choice.text), QString::fromLatin1(choice.raw));
    connect(signal_, &QComboBox::activated, this, [this](int item) {
        if (const auto index = viewModel_.validSelection())
            patcher_.setSignalType(*index, signal_->itemData(item).toString());
    });
    row(QStringLiteral("Signal:"), signal_);

    orientation_ = new QComboBox(this);
    orientation_->setAccessibleName(QStringLiteral("Orientation"));
    for (int degrees : kOrientations)
        orientation_->addItem(QStringLiteral("%1\u00B0").arg(degrees), degrees);
    connect(orientation_, &QComboBox::activated, this, [this](int item) {
        if (const auto index = viewModel_.validSelection())
            patcher_.setOrientation(*index, orientation_->itemData(item).toInt());
    });
    row(QStringLiteral("Orientation:"), orientation_);

    column->addWidget(divider());
    timecode_ = new SwitchButton(QStringLiteral("Timecode Overlay"), this);
    timecode_->setFont(patchBayFont(11, QFont::DemiBold));
    timecode_->setTint(system_color::cyan());
    // The overlay applies to the whole program, not to the selected output, so it is written to
    // the interface state.
    connect(timecode_, &QAbstractButton::clicked, this, [this](bool on) {
        if (interfaceState_)
            interfaceState_->setShowCueTimesOverlay(on);
    });
    // With no interface state there is nothing to read or write, so the switch stays disabled and
    // refresh shows it off.
    timecode_->setEnabled(interfaceState_ != nullptr);
    column->addWidget(timecode_);
    // Fills every control from the model once, before any signal has arrived.
    refresh();
}

QWidget* OutputInspectorView::divider()
{
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    // Recorded so applyColors can recolour every divider when the theme changes.
    dividers_.append(line);
    return line;
}

void OutputInspectorView::fillOutputMenu()
{
    // The cast holds because the constructor always creates output_ as a DestinationMenu.
    auto* menu = static_cast<DestinationMenu*>(output_);
    // Keeps clearing, refilling and re-selecting the combo from emitting its signals.
    const QSignalBlocker blocker(output_);
    QList<OfferedDestination> offered = patcher_.offeredDestinations();
    // Rebuilds only when the list changed in any destination or text, so an unchanged menu keeps
    // its items and avoids a needless repaint. Destinations compare their screen number only for
    // physical displays.
    bool same = offered.size() == menu->offered.size();
    for (qsizetype i = 0; same && i < offered.size(); ++i)
        same = offered[i].destination == menu->offered[i].destination && offered[i].menuText == menu->offered[i].menuText;
    if (!same) {
        menu->offered = std::move(offered);
        output_->clear();
        for (const OfferedDestination& item : menu->offered)
            output_->addItem(item.menuText);
    }
    // Stays -1, which shows an empty combo, when nothing is selected, there is no routing, or the
    // current destination is not offered, such as SDI with no card.
    int current = -1;
    const auto index = viewModel_.validSelection();
    if (index && viewModel_.routing()) {
        const OutputDestination now = currentDestination(*viewModel_.routing(), *index);
        for (int i = 0; i < menu->offered.size(); ++i) {
            if (menu->offered[i].destination == now)
                current = i;
        }
    }
    output_->setCurrentIndex(current);
}

void OutputInspectorView::refresh()
{
    const auto index = viewModel_.validSelection();
    const output::OutputRoutingManager* routing = viewModel_.routing();
    // Null when there is no selection or no routing manager. Every control then shows its empty or
    // default value.
    const model::CanvasDisplayConfig* output = index && routing ? &routing->canvasDisplays()[*index] : nullptr;

    const QString swatch = QStringLiteral("background: %1; border-radius: 5px;")
                               .arg(outputIdentificationColor(index.value_or(0)).name());
    if (swatch_->styleSheet() != swatch)
        swatch_->setStyleSheet(swatch);
    const QString role = output ? output->roleLabel.toUpper() : QString();
    if (role_->text() != role)
        role_->setText(role);
    applyColors(viewModel_.colors());
    refreshValues(output);
}

void OutputInspectorView::applyColors(const PatchBayColors& colors)
{
    // Setting palettes repolishes the labels, so this runs only when the theme's colours differ
    // from the last ones applied. Before the first call, appliedColors_ is empty and never equal.
    if (appliedColors_ == colors)
        return;
    appliedColors_ = colors;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colors.primaryText);
    role_->setPalette(palette);
    for (QLabel* label : rowLabels_) {
        QPalette secondary = label->palette();
        secondary.setColor(QPalette::WindowText, colors.secondaryText);
        label->setPalette(secondary);
    }
    for (QWidget* line : dividers_) {
        QPalette linePalette = line->palette();
        linePalette.setColor(QPalette::Window, colors.border);
        line->setPalette(linePalette);
    }
    timecode_->setLabelColor(colors.primaryText);
}

void OutputInspectorView::refreshValues(const model::CanvasDisplayConfig* output)
{
    {
        const QSignalBlocker blocker(name_);
        // Compared first because setText moves the cursor to the end, and doing that while the
        // user types would jump the cursor after each keystroke.
        if (name_->text() != (output ? output->name : QString()))
            name_->setText(output ? output->name : QString());
    }
    // Also runs on every refresh, not only when the popup opens, so the closed combo shows the
    // current destination.
    fillOutputMenu();
    const auto index = viewModel_.validSelection();
    // Empty for no selection, and an empty warning hides the label.
    const QString warning = index ? patcher_.destinationWarning(*index) : QString();
    if (destinationWarning_->text() != warning)
        destinationWarning_->setText(warning);
    destinationWarning_->setVisible(!warning.isEmpty());
    const QString formatLabel = currentFormatLabel(output);
    {
        const QSignalBlocker blocker(format_);
        // Shows an empty format when the current label matches no item.
        format_->setCurrentIndex(format_->findData(formatLabel));
    }
    customRow_->setVisible(formatLabel == kCustomFormat);
    // Filled by the patcher when the bound display keeps its own mode, and hidden while empty.
    const QString modeNote = index ? patcher_.displayModeNote(*index) : QString();
    if (displayModeNote_->text() != modeNote)
        displayModeNote_->setText(modeNote);
    displayModeNote_->setVisible(!modeNote.isEmpty());
    // Each set only when it changes: the same text or style sheet set again
    // repaints (a style sheet re-polishes) on every model change.
    if (!width_->hasFocus()) {
        // Reached only while the field has no focus, so the model's value never overwrites digits
        // the user is still typing.
        const QString shown = QString::number(customWidthReading(output));
        if (width_->text() != shown)
            width_->setText(shown);
        // Once the field loses focus, the red refusal outline from a rejected entry is cleared and
        // the field shows the stored value again.
        markRefused(width_, false);
    }
    if (!height_->hasFocus()) {
        const QString shown = QString::number(customHeightReading(output));
        if (height_->text() != shown)
            height_->setText(shown);
        markRefused(height_, false);
    }
    {
        const QSignalBlocker blocker(signal_);
        // With no output, Full Composite is shown.
        const QString raw = output ? model::toString(output->effectiveSignalType()) : QStringLiteral("color");
        signal_->setCurrentIndex(signal_->findData(raw));
    }
    {
        const QSignalBlocker blocker(orientation_);
        // An unset angle counts as 0. An angle outside 0, 90, 180 or 270, such as 45, matches no
        // item and leaves the combo empty.
        const double degrees = output ? output->orientationDegrees.value_or(0) : 0;
        int item = -1;
        for (int i = 0; i < static_cast<int>(kOrientations.size()); ++i) {
            if (degrees == kOrientations[static_cast<size_t>(i)])
                item = i;
        }
        orientation_->setCurrentIndex(item);
    }
    {
        const QSignalBlocker blocker(timecode_);
        // Shown off when there is no interface state.
        timecode_->setChecked(interfaceState_ && interfaceState_->showCueTimesOverlay());
    }
}

void OutputInspectorView::commitSide(QLineEdit* field, bool width)
{
    const auto index = viewModel_.validSelection();
    if (!index)
        return;
    const std::optional<qint64> side = parseCustomSide(field->text());
    // Counts as refused when the text does not parse or the patcher rejects the value. The patcher
    // is never called for unparsable text.
    const bool stored = side && (width ? patcher_.setCustomWidth(*index, *side) : patcher_.setCustomHeight(*index, *side));
    markRefused(field, !stored);
}

void OutputInspectorView::markRefused(QLineEdit* field, bool refused)
{
    // Returns early when nothing would change: already refused, or already accepted with no style
    // sheet. Resetting the style sheet would repolish the field, and refreshValues calls this on
    // every refresh.
    if (field->property("refused").toBool() == refused && (refused || field->styleSheet().isEmpty()))
        return;
    field->setStyleSheet(refused ? QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; }")
                                       .arg(system_color::red().name())
                                 : QString());
    field->setToolTip(refused ? kRefusedSideTip : QString());
    field->setProperty("refused", refused);
}

}  // namespace tv::ui
