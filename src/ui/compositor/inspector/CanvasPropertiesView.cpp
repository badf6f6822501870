// The Canvas tab's widgets: made once, set in place on each refresh.

#include "ui/compositor/inspector/CanvasPropertiesView.h"

#include "compositor/StageCompositorViewModel.h"
#include "output/OutputRoutingManager.h"
#include "ui/common/ScrubbableNumberField.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/inspector/ClipInspectorRules.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv::ui {

namespace {

// A wall stepper: its presses go to the tab, which decides the new count;
// the shown value comes only from the routing.
class CanvasGridStepper final : public QSpinBox {
public:
    // The range of 1...16 matches the clamp in refresh. The line edit is read-only, so a count
    // can't be typed in; the value changes only when refresh sets it.
    CanvasGridStepper(std::function<void(int)> onStep, QWidget* parent) : QSpinBox(parent), onStep_(std::move(onStep))
    {
        setRange(1, 16);
        lineEdit()->setReadOnly(true);
        setFont(inspectorFont(11, QFont::Normal, true));
        keepOffShowKeys(this);
    }
    // Arrow keys, the wheel and the buttons all reach stepBy. Any nonzero step, even a page step,
    // shrinks to one unit up or down and goes to onStep_ instead of changing the value. The shown
    // count waits for the routing to report back.
    void stepBy(int steps) override
    {
        if (steps != 0)
            onStep_(steps > 0 ? 1 : -1);
    }

protected:
    // The arrows are enabled from the displayed value: up below kCanvasGridStepperMaximum, down
    // above 1. At 1, only up is offered.
    StepEnabled stepEnabled() const override
    {
        StepEnabled enabled = StepNone;
        if (value() < kCanvasGridStepperMaximum)
            enabled |= StepUpEnabled;
        if (value() > 1)
            enabled |= StepDownEnabled;
        return enabled;
    }

private:
    // Called with +1 or -1 only, never the raw step count.
    std::function<void(int)> onStep_;
};

// The button is parented to `parent`, which owns it and deletes it with itself.
QToolButton* makeFlatButton(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    keepOffShowKeys(button);
    return button;
}

// autoFillBackground makes the palette's Window role paint the line, and applyColors sets that
// colour.
QFrame* makeCanvasDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

// Colours use HexArgb, so alpha from withAlpha survives into the sheet. A radius of 4 gives
// border-radius: 4px.
QString buttonStyle(const QColor& background, const QColor& text, int radius)
{
    return QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: %3px;"
                          " padding: 3px 6px; }")
        .arg(background.name(QColor::HexArgb), text.name(QColor::HexArgb))
        .arg(radius);
}

}  // namespace

// viewModel_ gets the editor of `view`, or null when there is no view. The routing is passed
// through as given.
CanvasPropertiesView::CanvasPropertiesView(CompositorViewState* view, output::OutputRoutingManager* routing,
                                           ThemeSource theme, QWidget* parent)
    : QWidget(parent), view_(view), viewModel_(view ? &view->editor() : nullptr, routing), theme_(std::move(theme))
{
    // Must run before any connection or refresh, because refresh dereferences every widget pointer
    // that build fills.
    build();
    // With no editing model, no model signals are wired, so only routing changes or direct refresh
    // calls update the tab.
    if (compositor::StageCompositorViewModel* model = viewModel_.model()) {
        for (auto signal : {&compositor::StageCompositorViewModel::objectWillChange,
                            &compositor::StageCompositorViewModel::timelineChanged}) {
            // These signals only schedule; the refresh itself runs later through refreshSoon_, not
            // inside the model's change notification.
            connect(model, signal, this, &CanvasPropertiesView::scheduleRefresh);
        }
    }
    if (routing) {
        for (auto signal : {&output::OutputRoutingManager::canvasResolutionPresetChanged,
                            &output::OutputRoutingManager::effectiveCanvasWidthChanged,
                            &output::OutputRoutingManager::effectiveCanvasHeightChanged,
                            &output::OutputRoutingManager::canvasGridColumnsChanged,
                            &output::OutputRoutingManager::canvasGridRowsChanged,
                            &output::OutputRoutingManager::canvasDisplaysChanged,
                            &output::OutputRoutingManager::canvasDistributionModeChanged}) {
            connect(routing, signal, this, &CanvasPropertiesView::scheduleRefresh);
        }
    }
    // Fills the widgets synchronously, so the tab shows real values before any scheduled refresh.
    refresh();
}

CanvasPropertiesView::~CanvasPropertiesView() = default;

// Captions and dividers are collected into captions_ and dividers_ so applyColors can recolour
// them. Widgets that refresh writes are kept in members.
void CanvasPropertiesView::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the vertical bar always shown, the content width stays the same whether or not the page
    // overflows.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    content_ = new QWidget(scroll);
    content_->setAutoFillBackground(true);
    scroll->setWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);

    auto* title = new QLabel(QStringLiteral("CANVAS RESOLUTION"), content_);
    title->setFont(inspectorFont(12, QFont::Black, true));
    column->addWidget(title);

    auto* summary = new QFrame(content_);
    summary->setObjectName(QStringLiteral("canvasSummary"));
    auto* summaryLines = new QVBoxLayout(summary);
    summaryLines->setContentsMargins(10, 8, 10, 8);
    summaryLines->setSpacing(2);
    sizeLine_ = new QLabel(summary);
    sizeLine_->setFont(inspectorFont(13, QFont::Bold, true));
    summaryLine_ = new QLabel(summary);
    summaryLine_->setFont(inspectorFont(10, QFont::Medium, true));
    summaryLines->addWidget(sizeLine_);
    summaryLines->addWidget(summaryLine_);
    column->addWidget(summary);

    // Both helpers capture `column` by reference and are called only inside build while it lives.
    auto section = [&](const QString& text) {
        auto* caption = new QLabel(text, content_);
        caption->setFont(inspectorFont(10, QFont::Bold));
        captions_.push_back(caption);
        column->addWidget(caption);
    };
    auto divider = [&] {
        dividers_.push_back(makeCanvasDivider(content_));
        column->addWidget(dividers_.back());
    };

    divider();
    section(QStringLiteral("RESOLUTION PRESET"));
    presetPicker_ = new QComboBox(content_);
    keepOffShowKeys(presetPicker_);
    // An item's index equals its position in kAllCanvasResolutionPresets. The activated handler
    // and refresh both depend on that order.
    for (const auto preset : model::kAllCanvasResolutionPresets)
        presetPicker_->addItem(model::displayName(preset), QVariant::fromValue(static_cast<int>(preset)));
    // activated fires only on user choice, so index changes made by refresh don't call
    // choosePreset.
    connect(presetPicker_, &QComboBox::activated, this, [this](int index) {
        viewModel_.choosePreset(model::kAllCanvasResolutionPresets.at(static_cast<std::size_t>(index)));
    });
    column->addWidget(presetPicker_);
    auto* quickRow = new QHBoxLayout;
    quickRow->setSpacing(4);
    // quickPresets_ is filled in kCanvasQuickPresets order. refresh indexes both with the same i,
    // so the two must stay parallel.
    for (const auto& quick : kCanvasQuickPresets) {
        auto* button = makeFlatButton(QString::fromLatin1(quick.label), content_);
        // Checkable so that refresh can mark the button whose preset matches the current one.
        button->setCheckable(true);
        const auto preset = quick.preset;
        connect(button, &QToolButton::clicked, this, [this, preset] { viewModel_.choosePreset(preset); });
        quickPresets_.push_back(button);
        quickRow->addWidget(button);
    }
    quickRow->addStretch(1);
    column->addLayout(quickRow);

    section(QStringLiteral("CUSTOM DIMENSIONS (PIXELS)"));
    auto fieldBox = [&](const QString& caption, QWidget* field) {
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        auto* label = new QLabel(caption, content_);
        label->setFont(inspectorFont(9, QFont::Bold));
        captions_.push_back(label);
        box->addWidget(label);
        box->addWidget(field);
        return box;
    };
    // The starting 1920 and 1080 are replaced by the first refresh.
    widthField_ = new ScrubbableNumberField(1920, {320, 16384, 2, 0, QStringLiteral("px"), 64}, content_);
    heightField_ = new ScrubbableNumberField(1080, {240, 16384, 2, 0, QStringLiteral("px"), 64}, content_);
    connect(widthField_, &ScrubbableNumberField::valueEdited, this,
            [this](double value) { viewModel_.commitField(CanvasSizeField::width, value); });
    connect(heightField_, &ScrubbableNumberField::valueEdited, this,
            [this](double value) { viewModel_.commitField(CanvasSizeField::height, value); });
    sizeNotice_ = new QLabel(content_);
    sizeNotice_->setWordWrap(true);
    sizeNotice_->setFont(inspectorFont(9.5, QFont::Medium));
    setLabelColor(sizeNotice_, system_color::orange());
    sizeNotice_->setAccessibleName(QStringLiteral("Input refused"));
    sizeNotice_->hide();
    // Both fields get the same wiring: refused text shows the notice from refusedInputText, and
    // any accepted edit hides it again.
    for (const auto& [field, name] : {std::pair{widthField_, "Width"}, std::pair{heightField_, "Height"}}) {
        // "16384" fits the field; "16,384" lost its first digit.
        QLocale plain = field->locale();
        plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
        field->setLocale(plain);
        const QString caption = QString::fromLatin1(name);
        connect(field, &ScrubbableNumberField::textRefused, this, [this, caption](const QString& typed) {
            sizeNotice_->setText(refusedInputText(caption, typed));
            sizeNotice_->show();
        });
        // With sizeNotice_ as the receiver, the connection ends if the label is destroyed first.
        connect(field, &ScrubbableNumberField::valueEdited, sizeNotice_, &QWidget::hide);
    }
    link_ = makeFlatButton(QString(), content_);
    link_->setFixedSize(22, 22);
    // refresh is called directly here instead of being scheduled, so the link's icon, tooltip and
    // style follow the click at once.
    connect(link_, &QToolButton::clicked, this, [this] {
        viewModel_.toggleAspectRatioLock();
        refresh();
    });
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(8);
    sizeRow->addStretch(1);
    sizeRow->addLayout(fieldBox(QStringLiteral("WIDTH"), widthField_));
    sizeRow->addWidget(link_, 0, Qt::AlignBottom);
    sizeRow->addLayout(fieldBox(QStringLiteral("HEIGHT"), heightField_));
    sizeRow->addStretch(1);
    column->addLayout(sizeRow);
    column->addWidget(sizeNotice_);
    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(4);
    chipRow->addStretch(1);
    for (const auto& chip : kCanvasRatioChips) {
        auto* button = makeFlatButton(QString::fromLatin1(chip.label), content_);
        button->setFont(inspectorFont(9, QFont::Medium, true));
        const double ratio = chip.ratio;
        connect(button, &QToolButton::clicked, this, [this, ratio] { viewModel_.applyRatio(ratio); });
        chips_.push_back(button);
        chipRow->addWidget(button);
    }
    chipRow->addStretch(1);
    column->addLayout(chipRow);

    divider();
    section(QStringLiteral("MULTI-OUTPUT VIDEO WALL TILING"));
    // Each stepper forwards its ±1 to the view model. The new count comes back through the
    // routing's grid signals and a refresh.
    columns_ = new CanvasGridStepper([this](int direction) { viewModel_.stepColumns(direction); }, content_);
    rows_ = new CanvasGridStepper([this](int direction) { viewModel_.stepRows(direction); }, content_);
    auto* gridRow = new QHBoxLayout;
    gridRow->setSpacing(12);
    gridRow->addLayout(fieldBox(QStringLiteral("COLUMNS"), columns_));
    gridRow->addLayout(fieldBox(QStringLiteral("ROWS"), rows_));
    gridRow->addStretch(1);
    column->addLayout(gridRow);
    auto* totals = new QHBoxLayout;
    totals->setSpacing(6);
    auto* totalsCaption = new QLabel(QStringLiteral("Total Displays:"), content_);
    totalsCaption->setFont(inspectorFont(10, QFont::Normal));
    captions_.push_back(totalsCaption);
    displayCount_ = new QLabel(content_);
    displayCount_->setFont(inspectorFont(10, QFont::Bold, true));
    distribution_ = new QLabel(content_);
    distribution_->setFont(inspectorFont(9, QFont::Normal));
    captions_.push_back(distribution_);
    totals->addWidget(totalsCaption);
    totals->addWidget(displayCount_);
    totals->addStretch(1);
    totals->addWidget(distribution_);
    column->addLayout(totals);

    divider();
    section(QStringLiteral("BULK LAYER SIZING ACTIONS"));
    fitAll_ = makeFlatButton(QStringLiteral("Fit All Clips to Current Canvas"), content_);
    fillAll_ = makeFlatButton(QStringLiteral("Fill All Clips to Current Canvas"), content_);
    // Both buttons get an expanding width and a fixed height, so they span the column.
    for (auto* button : {fitAll_, fillAll_}) {
        button->setFont(inspectorFont(11, QFont::Medium));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(button);
    }
    connect(fitAll_, &QToolButton::clicked, this, [this] { viewModel_.fitAll(); });
    connect(fillAll_, &QToolButton::clicked, this, [this] { viewModel_.fillAll(); });
    column->addStretch(1);
}

// Only makes a request; refreshSoon_ runs refresh later, once for many requests.
void CanvasPropertiesView::scheduleRefresh()
{
    refreshSoon_.request();
}

// Takes one state snapshot and writes it into every widget. Pickers, checks and steppers are set
// under QSignalBlocker, so a programmatic change doesn't emit their signals.
void CanvasPropertiesView::refresh()
{
    const CanvasPropertiesState state = viewModel_.state();
    setTextIfDifferent(sizeLine_, state.sizeLine);
    setTextIfDifferent(summaryLine_, state.summaryLine);
    {
        const QSignalBlocker blocker(presetPicker_);
        const auto& presets = model::kAllCanvasResolutionPresets;
        const auto found = std::find(presets.begin(), presets.end(), state.preset);
        // A preset missing from the list gives index -1, which leaves the picker with no current
        // item.
        presetPicker_->setCurrentIndex(found == presets.end() ? -1 : static_cast<int>(found - presets.begin()));
    }
    for (std::size_t i = 0; i < quickPresets_.size(); ++i) {
        const QSignalBlocker blocker(quickPresets_[i]);
        // Only the buttons whose preset equals state.preset end up checked; all the others are
        // unchecked.
        quickPresets_[i]->setChecked(kCanvasQuickPresets[i].preset == state.preset);
    }
    widthField_->setValue(static_cast<double>(state.canvas.width));
    heightField_->setValue(static_cast<double>(state.canvas.height));
    link_->setToolTip(state.aspectLocked ? QStringLiteral("Aspect Ratio Locked") : QStringLiteral("Aspect Ratio Unlocked"));
    link_->setAccessibleName(link_->toolTip());
    // Locked shows the link icon with no text, and unlocked shows "+" with no icon, so the button
    // always shows exactly one of the two.
    link_->setText(state.aspectLocked ? QString() : QStringLiteral("+"));
    link_->setIcon(state.aspectLocked ? SymbolIcon(Symbol::link).icon(system_color::cyan(), 12) : QIcon());
    {
        const QSignalBlocker columnsBlocker(columns_);
        const QSignalBlocker rowsBlocker(rows_);
        // A routing count above 16 is shown as 16, because the stepper's range stops there.
        columns_->setValue(static_cast<int>(std::min<qint64>(state.canvas.columns, 16)));
        rows_->setValue(static_cast<int>(std::min<qint64>(state.canvas.rows, 16)));
    }
    setTextIfDifferent(displayCount_, QString::number(state.displayCount));
    setTextIfDifferent(distribution_, distributionModeText(state.distribution));
    // Runs on every refresh; applyColors itself returns early when none of its inputs changed.
    applyColors();
}

void CanvasPropertiesView::applyColors()
{
    // With no theme source, dark mode applies. With no view, primary and divider fall back to
    // white and gray.
    const model::AppTheme theme = theme_ ? theme_() : model::AppTheme::darkMode;
    const QColor primary = view_ ? toQColor(view_->primaryTextColor()) : QColor(Qt::white);
    const QColor divider = view_ ? toQColor(view_->dividerColor()) : QColor(Qt::gray);
    const QColor secondary = toQColor(model::secondaryTextColor(theme));
    const QColor panel = toQColor(model::panelColor(theme));
    const QColor surface = toQColor(model::surfaceColor(theme));
    const QColor cyan = system_color::cyan();
    const bool locked = viewModel_.isAspectRatioLocked();

    // Joins every input colour and the lock state into one key. When it equals the key stored in
    // the "appliedColors" dynamic property, nothing is restyled. Toggling the lock alone changes
    // the last field from "L" to "U", which is enough to restyle.
    const QString key = QStringList{primary.name(QColor::HexArgb), divider.name(), secondary.name(), panel.name(),
                                    surface.name(), locked ? QStringLiteral("L") : QStringLiteral("U")}
                            .join(u',');
    if (property("appliedColors").toString() == key)
        return;
    setProperty("appliedColors", key);

    QPalette background = content_->palette();
    background.setColor(QPalette::Window, surface);
    content_->setPalette(background);
    for (auto* caption : captions_)
        setLabelColor(caption, secondary);
    for (auto* line : dividers_) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, divider);
        line->setPalette(palette);
    }
    setLabelColor(sizeLine_, cyan);
    setLabelColor(summaryLine_, secondary);
    setLabelColor(displayCount_, cyan);
    // Finds the summary frame by the object name set in build. The selector targets that same
    // name, so the labels inside keep their own look.
    content_->findChild<QFrame*>(QStringLiteral("canvasSummary"))
        ->setStyleSheet(QStringLiteral("QFrame#canvasSummary { background: %1; border: 1px solid %2; border-radius: 6px; }")
                            .arg(panel.name(), withAlpha(cyan, 0.3).name(QColor::HexArgb)));
    // The checked rule comes after the base rule, so the current preset shows a cyan fill with
    // black bold text.
    for (auto* button : quickPresets_) {
        button->setStyleSheet(buttonStyle(panel, primary, 4) +
                              QStringLiteral("QToolButton:checked { background: %1; color: black; font-weight: bold; }")
                                  .arg(cyan.name()));
        button->setFont(inspectorFont(9.5, QFont::Medium));
    }
    for (auto* chip : chips_)
        chip->setStyleSheet(buttonStyle(panel, primary, 3));
    for (auto* button : {fitAll_, fillAll_})
        button->setStyleSheet(buttonStyle(panel, primary, 4));
    // The link button's style carries the lock state: a cyan tint when locked, dimmed secondary
    // text on the panel colour when unlocked.
    link_->setStyleSheet(locked ? buttonStyle(withAlpha(cyan, 0.15), cyan, 4)
                                : buttonStyle(panel, withAlpha(secondary, 0.6), 4));
}

}  // namespace tv::ui
