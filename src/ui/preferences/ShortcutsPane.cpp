/*
 * Builds the keyboard-shortcut pane once and afterwards only relabels, restyles, shows and hides
 * its widgets. The constructor lays out a header with a reset button, a help line, a notice box, a
 * filter field tied to the view model's query, one section per category in kShortcutCategories and
 * a collapsible list of fixed shortcuts. Rows live in rows_, indexed by action value, and sections
 * in sections_, indexed by category value. refresh() reads every binding, recording state and
 * notice from the keyboard handler and then calls applyFilter. Buttons only forward to the
 * keyboard handler, and both hiding and destroying the pane cancel any recording in progress.
 */
#include "ui/preferences/ShortcutsPane.h"

#include "app/KeyboardHandler.h"
#include "app/KeyboardShortcut.h"
#include "ui/common/Restyle.h"
#include "ui/common/ThemeColors.h"
#include "ui/preferences/PreferencesRules.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace tv::ui {

namespace prefs_rules = preferences_rules;
using app::KeyboardAction;
using app::KeyboardActionCategory;

namespace {

// This is the lower bound on chip width; makeRow raises it when the recording text needs more
// room.
constexpr int kChipMinimumWidth = 110;
// This array fixes the order of the sections on screen. sections_ has three slots indexed by
// category value, so each of these categories must convert to an index below 3.
constexpr std::array<KeyboardActionCategory, 3> kShortcutCategories = {
    KeyboardActionCategory::playout, KeyboardActionCategory::cueEditing, KeyboardActionCategory::compositor};

// A list box: the panel colour in a rounded rectangle, or a tinted notice.
class ShortcutsBox final : public QWidget {
public:
    // The fill is a function, so it is evaluated on every paint and follows theme changes without
    // any restyle.
    ShortcutsBox(std::function<QColor()> fill, qreal radius, QWidget* parent)
        : QWidget(parent), fill_(std::move(fill)), radius_(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius_, radius_);
        // The path is only filled and never stroked, so the box has no border.
        painter.fillPath(path, fill_());
    }

private:
    std::function<QColor()> fill_;
    qreal radius_;
};

// Indexes rows_, which has kAllKeyboardActions.size() slots. This assumes action values run
// densely from zero.
size_t rowIndex(KeyboardAction action) { return static_cast<size_t>(action); }
size_t rowIndex(KeyboardActionCategory category) { return static_cast<size_t>(category); }

QString shortcutSectionHeading(KeyboardActionCategory category)
{
    QString heading = app::toString(category);
    // Only the compositor heading gets the extra suffix; the other categories use their plain
    // names.
    if (category == KeyboardActionCategory::compositor)
        heading += QString::fromLatin1(prefs_rules::kCompositorSectionSuffix);
    return heading;
}

QString defaultShortcutText(KeyboardAction action)
{
    // An action with no entry in the default bindings is shown as the handler's unassigned text.
    const auto& defaults = app::defaultKeyboardBindings();
    const auto found = defaults.find(action);
    return found == defaults.end() ? QString::fromLatin1(app::KeyboardHandler::kUnassigned)
                                   : found->second.displayString();
}

// No icon is set here; the symbol is stored as an int property so that refresh() can rebuild the
// icon in the current colour, and only while the button is enabled.
QToolButton* shortcutIconButton(Symbol symbol, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIconSize(QSize(14, 14));
    button->setProperty("symbol", static_cast<int>(symbol));
    return button;
}

}  // namespace

ShortcutsPane::ShortcutsPane(PreferencesViewModel& model, QWidget* parent) : PreferencesPane(model, parent)
{
    app::KeyboardHandler* keyboard = model.services().keyboard;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->addWidget(sectionHeader(Symbol::keyboard, QStringLiteral("Keyboard Shortcuts")));
    header->addStretch(1);
    resetAll_ = new QPushButton(QString::fromLatin1(kResetAllTitle), this);
    resetAll_->setFont(preferencesFont(11));
    resetAll_->setFocusPolicy(Qt::NoFocus);
    // The keyboard pointer is captured by value and checked on each click, so with no handler the
    // button does nothing.
    connect(resetAll_, &QPushButton::clicked, this, [keyboard] {
        if (keyboard)
            keyboard->resetAllToDefaults();
    });
    header->addWidget(resetAll_);
    column->addLayout(header);

    QLabel* help = addLabel(QStringLiteral("Click a shortcut, then press the new key combination. Menu commands such "
                                           "as Save and Undo have fixed shortcuts, listed below."),
                            TextTone::secondary, 11);
    help->setWordWrap(true);
    column->addWidget(help);

    // This box tints the orange system colour to 12% alpha; refresh() decides whether the notice
    // is visible.
    notice_ = new ShortcutsBox([] { return withAlpha(system_color::orange(), 0.12); }, 6, this);
    auto* noticeRow = new QHBoxLayout(notice_);
    noticeRow->setContentsMargins(8, 8, 8, 8);
    noticeRow->setSpacing(6);
    auto* noticeIcon = new QLabel(notice_);
    noticeIcon->setPixmap(SymbolIcon(Symbol::info).pixmap(system_color::orange(), 12, devicePixelRatioF()));
    noticeIcon->setAlignment(Qt::AlignTop);
    noticeRow->addWidget(noticeIcon, 0, Qt::AlignTop);
    noticeText_ = addLabel(QString(), TextTone::primary, 11, QFont::Medium, notice_);
    noticeText_->setWordWrap(true);
    noticeRow->addWidget(noticeText_, 1);
    column->addWidget(notice_);

    // The lambda captures only this, so the panel colour is read through the pane's model() each
    // time the box paints.
    auto* filterBox = new ShortcutsBox([this] { return this->model().panelColor(); }, 6, this);
    auto* filterRow = new QHBoxLayout(filterBox);
    filterRow->setContentsMargins(8, 8, 8, 8);
    auto* magnifier = new QLabel(filterBox);
    magnifier->setPixmap(SymbolIcon(Symbol::magnifier).pixmap(system_color::grey(), 12, devicePixelRatioF()));
    filterRow->addWidget(magnifier);
    filter_ = new QLineEdit(filterBox);
    filter_->setFrame(false);
    filter_->setPlaceholderText(QStringLiteral("Filter shortcuts..."));
    filter_->setAccessibleName(QStringLiteral("Filter shortcuts"));
    filter_->setFont(preferencesFont(12));
    // The field starts with the model's stored query, so a query survives the pane being rebuilt.
    filter_->setText(model.shortcutSearchQuery());
    filter_->setStyleSheet(QStringLiteral("background: transparent;"));
    // textEdited fires only for user typing, not for setText, so the sync below does not feed back
    // into the model.
    connect(filter_, &QLineEdit::textEdited, &model, &PreferencesViewModel::setShortcutSearchQuery);
    // The comparison avoids resetting the text, and with it the cursor, when the change came from
    // this field. The filter is reapplied in either case.
    connect(&model, &PreferencesViewModel::shortcutSearchQueryChanged, this, [this] {
        if (filter_->text() != this->model().shortcutSearchQuery())
            filter_->setText(this->model().shortcutSearchQuery());
        applyFilter();
    });
    filterRow->addWidget(filter_, 1);
    column->addWidget(filterBox);

    for (KeyboardActionCategory category : kShortcutCategories)
        column->addWidget(makeSection(category));
    column->addWidget(makeFixedList());
    // refresh() runs last because it touches every row's chip and buttons, which must all exist by
    // this point.
    refresh();
}

ShortcutsPane::~ShortcutsPane()
{
    // Leaving the category deletes the pane, which may still be on screen.
    if (auto* keyboard = model().services().keyboard)
        keyboard->cancelRecording();
}

// Rows follow kAllKeyboardActions order, each followed by its own divider. refresh() walks every
// action, so each action's category must be one of kShortcutCategories; otherwise its Row would
// have no widgets.
QWidget* ShortcutsPane::makeSection(KeyboardActionCategory category)
{
    auto* section = new QWidget(this);
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(addLabel(shortcutSectionHeading(category), TextTone::secondary, 11, QFont::DemiBold, section));
    auto* box = new ShortcutsBox([this] { return model().panelColor(); }, 8, section);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    Section& entry = sections_[rowIndex(category)];
    entry.section = section;
    for (KeyboardAction action : app::kAllKeyboardActions) {
        if (app::category(action) != category)
            continue;
        entry.actions.push_back(action);
        rows->addWidget(makeRow(action, box));
        QWidget* line = divider();
        // The divider is reparented into the box so that it is owned and painted inside the
        // rounded panel.
        line->setParent(box);
        rows->addWidget(line);
        // Keeping the divider with its row lets applyFilter hide it together with the row, or hide
        // it alone when it is the last visible one.
        rows_[rowIndex(action)].dividerAfter = line;
    }
    stack->addWidget(box);
    return section;
}

QWidget* ShortcutsPane::makeRow(KeyboardAction action, QWidget* parent)
{
    app::KeyboardHandler* keyboard = model().services().keyboard;
    Row& row = rows_[rowIndex(action)];
    row.row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row.row);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(8);
    layout->addWidget(addLabel(app::title(action), TextTone::primary, 12, QFont::Medium, row.row));
    layout->addStretch(1);
    row.chip = new QPushButton(row.row);
    row.chip->setFlat(true);
    row.chip->setFocusPolicy(Qt::NoFocus);
    row.chip->setFont(preferencesFont(11, QFont::Bold, true));
    // Wide enough for "Press shortcut…" and its padding.
    const int recordingWidth =
        QFontMetrics(row.chip->font()).horizontalAdvance(prefs_rules::shortcutChipText(true, {}));
    // For example, recording text 90 px wide gives max(110, 114), which is 114 px, so the chip
    // does not resize when it switches to recording.
    row.chip->setMinimumWidth(std::max(kChipMinimumWidth, recordingWidth + 24));
    row.chip->setAccessibleName(app::title(action) + QStringLiteral(" shortcut"));
    // The click only forwards to the handler; the chip's label and colour change when refresh()
    // next runs.
    connect(row.chip, &QPushButton::clicked, this, [keyboard, action] {
        if (keyboard)
            keyboard->toggleRecording(action);
    });
    layout->addWidget(row.chip);
    row.clear = shortcutIconButton(Symbol::clearCircle, QStringLiteral("Clear this shortcut"), row.row);
    connect(row.clear, &QToolButton::clicked, this, [keyboard, action] {
        if (keyboard)
            keyboard->clearShortcut(action);
    });
    layout->addWidget(row.clear);
    // The restore tooltip names the default binding and is built once, here.
    row.restore =
        shortcutIconButton(Symbol::restore, prefs_rules::restoreTooltip(defaultShortcutText(action)), row.row);
    connect(row.restore, &QToolButton::clicked, this, [keyboard, action] {
        if (keyboard)
            keyboard->resetToDefault(action);
    });
    layout->addWidget(row.restore);
    return row.row;
}

// The fixed menu shortcuts start collapsed; the checkable toggle shows or hides them and flips its
// arrow to match.
QWidget* ShortcutsPane::makeFixedList()
{
    auto* group = new QWidget(this);
    auto* stack = new QVBoxLayout(group);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    fixedToggle_ = new QToolButton(group);
    fixedToggle_->setText(QString::fromLatin1(kFixedTitle));
    fixedToggle_->setCheckable(true);
    fixedToggle_->setAutoRaise(true);
    fixedToggle_->setFocusPolicy(Qt::NoFocus);
    fixedToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fixedToggle_->setArrowType(Qt::RightArrow);
    fixedToggle_->setFont(preferencesFont(11, QFont::DemiBold));
    stack->addWidget(fixedToggle_);
    fixedList_ = new ShortcutsBox([this] { return model().panelColor(); }, 8, group);
    auto* rows = new QVBoxLayout(fixedList_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const auto& reserved = app::reservedShortcuts();
    for (size_t i = 0; i < reserved.size(); ++i) {
        auto* row = new QWidget(fixedList_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 5, 12, 5);
        layout->addWidget(addLabel(reserved[i].owner, TextTone::primary, 11, QFont::Normal, row));
        layout->addStretch(1);
        QLabel* keys = addLabel(reserved[i].shortcut.displayString(), TextTone::secondary, 11, QFont::DemiBold, row);
        keys->setFont(preferencesFont(11, QFont::DemiBold, true));
        layout->addWidget(keys);
        rows->addWidget(row);
        // Dividers go only between rows, so three reserved shortcuts produce two dividers.
        if (i + 1 < reserved.size()) {
            QWidget* line = divider();
            line->setParent(fixedList_);
            rows->addWidget(line);
        }
    }
    fixedList_->setVisible(false);
    connect(fixedToggle_, &QToolButton::toggled, this, [this](bool open) {
        fixedList_->setVisible(open);
        fixedToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    stack->addWidget(fixedList_);
    return group;
}

// These accessors index the arrays directly and are valid only after the constructor has built
// every row.
QPushButton* ShortcutsPane::chip(KeyboardAction action) const { return rows_[rowIndex(action)].chip; }
QToolButton* ShortcutsPane::clearButton(KeyboardAction action) const { return rows_[rowIndex(action)].clear; }
QToolButton* ShortcutsPane::restoreButton(KeyboardAction action) const { return rows_[rowIndex(action)].restore; }
bool ShortcutsPane::isRowShown(KeyboardAction action) const { return !rows_[rowIndex(action)].row->isHidden(); }
bool ShortcutsPane::isSectionShown(KeyboardActionCategory category) const
{
    return !sections_[rowIndex(category)].section->isHidden();
}

// Each row passing the filter is shown with its divider, and then the last shown row's divider is
// hidden. For example, with rows A, B and C where only A and C pass, the result is A, a line, then
// C, with no trailing line. A section with no shown rows is hidden entirely.
void ShortcutsPane::applyFilter()
{
    app::KeyboardHandler* keyboard = model().services().keyboard;
    const QString& filter = model().shortcutSearchQuery();
    for (const Section& section : sections_) {
        Row* lastShown = nullptr;
        for (KeyboardAction action : section.actions) {
            Row& row = rows_[rowIndex(action)];
            // Matching uses the current binding text as well as the title, so typing a key
            // combination finds its action.
            const QString current =
                keyboard ? keyboard->displayString(action) : QString::fromLatin1(app::KeyboardHandler::kUnassigned);
            const bool shown = prefs_rules::passesShortcutFilter(app::title(action), current, filter);
            row.row->setHidden(!shown);
            row.dividerAfter->setHidden(!shown);
            if (shown)
                lastShown = &row;
        }
        if (lastShown)
            lastShown->dividerAfter->setHidden(true);
        section.section->setHidden(lastShown == nullptr);
    }
}

// Without a keyboard handler, nothing is relabelled and the filter is never applied, so every row
// stays shown.
void ShortcutsPane::refresh()
{
    app::KeyboardHandler* keyboard = model().services().keyboard;
    if (!keyboard)
        return;
    const QColor secondary = model().secondaryTextColor();
    for (KeyboardAction action : app::kAllKeyboardActions) {
        Row& row = rows_[rowIndex(action)];
        const bool recording = keyboard->recordingAction() == action;
        const bool hasShortcut = keyboard->shortcut(action).has_value();
        row.chip->setText(prefs_rules::shortcutChipText(recording, keyboard->displayString(action)));
        row.chip->setToolTip(prefs_rules::shortcutChipTooltip(recording));
        // The styles are chosen by priority: recording uses orange at 25% alpha, a bound action
        // uses blue at 20%, and an unbound one uses grey at 15% with secondary text.
        QColor fill = withAlpha(system_color::grey(), 0.15);
        QColor text = secondary;
        if (recording) {
            fill = withAlpha(system_color::orange(), 0.25);
            text = system_color::orange();
        } else if (hasShortcut) {
            fill = withAlpha(system_color::blue(), 0.2);
            text = system_color::blue();
        }
        // The fill is written with HexArgb so its alpha survives; the text colour is written
        // opaque with HexRgb.
        ui::restyle(row.chip, QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                             " border-radius: 4px; padding: 4px 8px; }")
                                  .arg(fill.name(QColor::HexArgb), text.name(QColor::HexRgb)));
        // A disabled button loses its icon entirely instead of showing a greyed one.
        const auto showIcon = [&](QToolButton* button, bool on) {
            button->setEnabled(on);
            button->setIcon(on ? SymbolIcon(static_cast<Symbol>(button->property("symbol").toInt())).icon(secondary, 14)
                               : QIcon());
        };
        showIcon(row.clear, hasShortcut);
        // Restore is offered only for actions the handler reports as customised, and clear only
        // for actions that have a shortcut.
        showIcon(row.restore, keyboard->isCustomized(action));
    }
    resetAll_->setEnabled(keyboard->isAnyCustomized());
    const auto& notice = keyboard->bindingNotice();
    // The notice box appears only while the handler has a notice; otherwise its text is emptied.
    notice_->setVisible(notice.has_value());
    noticeText_->setText(notice.value_or(QString()));
    // The filter runs after relabelling because it matches against the current binding text.
    applyFilter();
}

// Hiding the pane ends any recording, so a key press made elsewhere is not taken as the new
// binding.
void ShortcutsPane::hideEvent(QHideEvent* event)
{
    if (auto* keyboard = model().services().keyboard)
        keyboard->cancelRecording();
    PreferencesPane::hideEvent(event);
}

}  // namespace tv::ui
