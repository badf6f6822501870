/*
 * Shows the MIDI note and controller mappings as two tables of rows, each with an add row below
 * it, and keeps those rows in step with the external-control manager's lists. refresh reads the
 * engine's switches and learning state, then hands each table's current mapping values to
 * syncRows. syncRows reuses row widgets by mapping id and builds new ones in batches over several
 * event-loop turns. A row edit or delete goes through writeRow or removeRow, which copy the
 * manager's whole list, change the entry with that id and store the list back. The manager's
 * changed signal then schedules the refresh that brings the rows up to date.
 */
#include "ui/preferences/MIDISettingsTab.h"

#include "control/ControlMappingStore.h"
#include "control/ExternalControlManager.h"
#include "control/midi/MIDIEngine.h"
#include "ui/common/Restyle.h"
#include "ui/preferences/ControlSettingsRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tv::ui {

namespace rules = settings_rules;

namespace {

// Column widths shared by the header labels, each row's display labels and the row editor's
// fields, so all three line up in the same columns.
constexpr int kNumberWidth = 80;
constexpr int kChannelWidth = 93;
constexpr int kActionWidth = 240;
constexpr int kTargetWidth = 160;

// Adds items for channels -1 through 15, seventeen in all, each carrying its qint64 channel as
// item data. addRow is passed to channelTitle so the add row and the row editor can title the
// items differently.
QComboBox* channelPicker(bool addRow)
{
    auto* picker = new QComboBox;
    for (qint64 channel = -1; channel < 16; ++channel)
        picker->addItem(rules::channelTitle(channel, addRow), QVariant::fromValue(channel));
    return picker;
}

// One item per entry of kAllMIDIActionTypes, in that order. The item data is the enum's int value,
// which readers turn back with MIDIActionType(currentData().toInt()).
QComboBox* actionPicker()
{
    auto* picker = new QComboBox;
    for (model::MIDIActionType action : model::kAllMIDIActionTypes)
        picker->addItem(rules::actionTitle(action), QVariant::fromValue(int(action)));
    return picker;
}

// The signal blocker keeps a programmatic selection from reaching any handler that would write
// back. findData returns -1 when no item carries the value, and std::max turns that into the first
// item rather than an empty selection.
void selectData(QComboBox* picker, const QVariant& value)
{
    const QSignalBlocker block(picker);
    picker->setCurrentIndex(std::max(0, picker->findData(value)));
}

// Serves both the note and the controller mapping types, which share id, channel, actionType and
// targetIdentifier. The caller passes the number because its field is named note in one type and
// controller in the other.
template <typename Mapping>
MIDIRowValues valuesOf(const Mapping& mapping, quint8 number)
{
    return {mapping.id, number, mapping.channel, mapping.actionType, mapping.targetIdentifier};
}

}  // namespace

// ---------------------------------------------------------------- row ----

MIDIMappingRow::MIDIMappingRow(bool isCC, MIDIRowValues values, Write write, std::function<void(const QUuid&)> remove,
                               SettingsTab& tab)
    : isCC_(isCC), values_(std::move(values)), write_(std::move(write)), remove_(std::move(remove)), tab_(tab)
{
    // The row is a zero-margin column holding the display line first and the one-pixel divider
    // last. buildEditor later inserts the editor between the two.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    display_ = new QWidget;
    auto* row = new QHBoxLayout(display_);
    row->setContentsMargins(0, 4, 0, 4);
    // Fonts and a palette, not style sheets: a table holds a thousand rows,
    // and a style sheet per label costs milliseconds each to polish.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, tab.color(TabColor::primary));
    setPalette(palette);
    auto font = [](int weight, bool mono) {
        QFont f(mono ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
        f.setPixelSize(15);
        f.setWeight(QFont::Weight(weight));
        return f;
    };
    // Static, so the four fonts are built once on the first row and shared by every row after it.
    static const QFont numberFont = font(QFont::Bold, true);
    static const QFont plainFont = font(QFont::Normal, false);
    static const QFont actionFont = font(QFont::DemiBold, false);
    static const QFont targetFont = font(QFont::Normal, true);
    // Each call appends a fixed-width label in font f to the display line, so the order of the
    // four calls below sets the column order.
    auto text = [&](int width, const QFont& f) {
        auto* l = new QLabel;
        l->setFixedWidth(width);
        l->setFont(f);
        row->addWidget(l);
        return l;
    };
    number_ = text(kNumberWidth, numberFont);
    channel_ = text(kChannelWidth, plainFont);
    action_ = text(kActionWidth, actionFont);
    target_ = text(kTargetWidth, targetFont);
    row->addStretch(1);
    auto* trash = new QPushButton;
    trash->setFlat(true);
    trash->setAutoDefault(false);
    // Fetched from the first row's style only once, then reused by every later row.
    static const QIcon trashIcon = trash->style()->standardIcon(QStyle::SP_TrashIcon);
    trash->setIcon(trashIcon);
    trash->setToolTip(QStringLiteral("Delete this mapping"));
    trash->setAccessibleName(QStringLiteral("Delete"));
    trash->setObjectName(QStringLiteral("deleteMapping"));
    // The row does not delete itself here. The mapping is removed by id, and syncRows drops the
    // widget once the id is gone from the manager's list.
    connect(trash, &QPushButton::clicked, this, [this] { remove_(values_.id); });
    row->addWidget(trash);
    column->addWidget(display_);
    auto* line = new QFrame;
    column->addWidget(line);
    line->setFixedHeight(1);
    QColor divider = tab.color(TabColor::divider);
    // The divider draws at half the theme divider's opacity; for example, an alpha of 1.0 becomes
    // 0.5.
    divider.setAlphaF(divider.alphaF() * 0.5);
    QPalette linePalette;
    linePalette.setColor(QPalette::Window, divider);
    line->setPalette(linePalette);
    // Without auto-fill the QFrame would not paint its Window colour, and the line would stay
    // invisible.
    line->setAutoFillBackground(true);
    showValues();
}

void MIDIMappingRow::showValues()
{
    // Notes show the bare number, for example 60, while controllers get a prefix, for example CC
    // 7.
    const QString number = isCC_ ? QStringLiteral("CC %1").arg(values_.number) : QString::number(values_.number);
    // Each label is set only when its text differs, so refreshing rows whose values are unchanged
    // causes no relayout or repaint.
    if (number_->text() != number)
        number_->setText(number);
    const QString channel = rules::channelTitle(values_.channel, false);
    if (channel_->text() != channel)
        channel_->setText(channel);
    const QString action = rules::actionTitle(values_.action);
    if (action_->text() != action)
        action_->setText(action);
    const QString target = rules::targetText(values_.target);
    if (target_->text() != target)
        target_->setText(target);
    // Until the first edit there is no editor, so only the labels are updated.
    if (!editor_)
        return;
    // The editor's pickers follow the values even while the editor is hidden, so reopening it
    // shows the current mapping.
    selectData(channelPicker_, QVariant::fromValue(values_.channel));
    selectData(actionPicker_, QVariant::fromValue(int(values_.action)));
    // Only goCue takes a target. For any other action, a dash label holds the column open in place
    // of the field.
    const bool goCue = values_.action == model::MIDIActionType::goCue;
    targetField_->setVisible(goCue);
    noTarget_->setVisible(!goCue);
    // A focused target field keeps its text, so a keystroke's own write, echoed back through
    // refresh, does not overwrite what is being typed.
    if (!targetField_->hasFocus() && targetField_->text() != values_.target)
        targetField_->setText(values_.target);
}

// syncRows calls this for every shown row on every refresh. Equal values return at once.
void MIDIMappingRow::setValues(const MIDIRowValues& values)
{
    if (values == values_)
        return;
    values_ = values;
    showValues();
}

// Built lazily at the first edit, so a long table does not carry a set of editor widgets for every
// row.
void MIDIMappingRow::buildEditor()
{
    editor_ = new QWidget;
    auto* row = new QHBoxLayout(editor_);
    row->setContentsMargins(0, 4, 0, 4);
    numberField_ = new NumberTextField(rules::midiNumberExpectation(),
                                       [](const QString& t) { return bool(rules::readMIDINumber(t)); });
    numberField_->setPlaceholderText(isCC_ ? QStringLiteral("CC #") : QStringLiteral("Note"));
    numberField_->setFixedWidth(kNumberWidth);
    // textEdited fires only on typing, never on setText. Empty or unreadable text writes nothing,
    // so the stored number keeps the last valid value.
    connect(numberField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.isEmpty())
            return;
        if (const auto number = rules::readMIDINumber(text))
            write_(values_.id, [n = *number](MIDIRowValues& v) { v.number = n; });
    });
    row->addWidget(numberField_);
    channelPicker_ = channelPicker(false);
    channelPicker_->setFixedWidth(kChannelWidth);
    // activated fires only on a user choice, so the signal-blocked selectData calls in showValues
    // never trigger a write.
    connect(channelPicker_, &QComboBox::activated, this, [this] {
        write_(values_.id, [c = channelPicker_->currentData().toLongLong()](MIDIRowValues& v) { v.channel = c; });
    });
    row->addWidget(channelPicker_);
    actionPicker_ = actionPicker();
    actionPicker_->setFixedWidth(kActionWidth);
    connect(actionPicker_, &QComboBox::activated, this, [this] {
        const auto action = model::MIDIActionType(actionPicker_->currentData().toInt());
        write_(values_.id, [action](MIDIRowValues& v) { v.action = action; });
    });
    row->addWidget(actionPicker_);
    targetField_ = new QLineEdit;
    targetField_->setPlaceholderText(QStringLiteral("Cue ID"));
    targetField_->setFixedWidth(kTargetWidth);
    // Every keystroke writes the whole field text as the target, with no validation here.
    connect(targetField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { write_(values_.id, [text](MIDIRowValues& v) { v.target = text; }); });
    row->addWidget(targetField_);
    noTarget_ = new QLabel(QStringLiteral("-"));
    noTarget_->setFixedWidth(kTargetWidth);
    row->addWidget(noTarget_);
    row->addStretch(1);
    auto* done = new QPushButton;
    done->setFlat(true);
    done->setAutoDefault(false);
    done->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    done->setToolTip(QStringLiteral("Done"));
    done->setAccessibleName(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("doneEditing"));
    connect(done, &QPushButton::clicked, this, &MIDIMappingRow::endEditing);
    row->addWidget(done);
    // Index 1 puts the editor between the display line and the divider, so it takes the display's
    // place while shown.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, editor_);
}

void MIDIMappingRow::beginEditing()
{
    // Returning early keeps a second double-click from resetting a number that is still being
    // typed.
    if (isEditing())
        return;
    if (!editor_)
        buildEditor();
    // The number field is filled only here, not in showValues, so a refresh during editing never
    // overwrites it.
    numberField_->setText(QString::number(values_.number));
    showValues();
    display_->hide();
    editor_->show();
}

void MIDIMappingRow::endEditing()
{
    // A row that was never edited has no editor and nothing to switch back.
    if (!editor_)
        return;
    editor_->hide();
    display_->show();
    // Values may have changed while the editor was up, so the labels are refilled before the
    // display is shown again.
    showValues();
}

void MIDIMappingRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    beginEditing();
    event->accept();
}

// ---------------------------------------------------------------- tab ----

MIDISettingsTab::MIDISettingsTab(const PanelServices& services, control::ExternalControlManager& manager,
                                 control::MIDIEngine& engine, QWidget* parent)
    : SettingsTab(services, parent), manager_(&manager, &manager), engine_(&engine, &engine), seenNote_(engine.learnedNote()),
      seenCC_(engine.learnedCC())
{
    // These flags are set before buildTable runs, because buildTable reads isCC to choose object
    // names, placeholders, default number and default action.
    notes_.isCC = false;
    controllers_.isCC = true;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    QVBoxLayout* inputs = group(column, QStringLiteral("MIDI Configuration & Inputs"), 12);
    auto* toggles = new QHBoxLayout;
    inputToggle_ = new QCheckBox(QStringLiteral("Enable MIDI Input (Virtual Destination + Physical Sources)"));
    themed(inputToggle_, [this] { return QStringLiteral("color: %1; font-size: 16px; font-weight: 600;").arg(css(color(TabColor::primary))); });
    // The engine is switched first and the refresh then sets the box from engine_->isEnabled(), so
    // the box shows the engine's state rather than the click.
    connect(inputToggle_, &QCheckBox::clicked, this, [this](bool on) {
        if (engine_)
            engine_->setEnabled(on);
        scheduleRefresh();
    });
    toggles->addWidget(inputToggle_);
    toggles->addStretch(1);
    programChangeToggle_ = new QCheckBox(QStringLiteral("Program Change -> Cue Index"));
    themed(programChangeToggle_, [this] { return QStringLiteral("color: %1; font-size: 15px;").arg(css(color(TabColor::secondary))); });
    connect(programChangeToggle_, &QCheckBox::clicked, this, [this](bool on) {
        if (engine_)
            engine_->setEnableProgramChange(on);
    });
    toggles->addWidget(programChangeToggle_);
    inputs->addLayout(toggles);
    sourcesLine_ = new QLabel;
    sourcesLine_->setObjectName(QStringLiteral("midiSources"));
    sourcesLine_->setWordWrap(true);
    inputs->addWidget(sourcesLine_);

    buildTable(column, notes_, QStringLiteral("Note On Trigger Mapping Table"), QStringLiteral("NOTE"));
    buildTable(column, controllers_, QStringLiteral("Control Change (CC) Mapping Table (Faders, Knobs, & Buttons)"),
               QStringLiteral("CC #"));
    column->addStretch(1);

    connect(&manager, &control::ExternalControlManager::changed, this, [this] { scheduleRefresh(); });
    // followLearned runs before the refresh so a newly learned number reaches the add row. The
    // seen values start as the engine's learned values when the tab is built, so a number learned
    // before then is not copied in.
    connect(&engine, &control::MIDIEngine::stateChanged, this, [this] {
        followLearned();
        scheduleRefresh();
    });
    // The first fill is synchronous, so the tab is complete before it is first shown.
    refreshNow();
}

void MIDISettingsTab::buildTable(QBoxLayout* column, AddRow& table, const QString& title, const QString& numberHeader)
{
    QVBoxLayout* box = group(column, title, 12);
    auto* header = new QHBoxLayout;
    const std::pair<QString, int> headers[] = {
        {numberHeader, kNumberWidth}, {QStringLiteral("CHANNEL"), kChannelWidth},
        {QStringLiteral("ACTION"), kActionWidth}, {QStringLiteral("TARGET"), kTargetWidth}};
    for (const auto& [text, width] : headers) {
        QLabel* l = label(text, TabColor::secondary, 13, "bold");
        l->setFixedWidth(width);
        header->addWidget(l);
    }
    header->addStretch(1);
    box->addLayout(header);
    box->addWidget(divider());
    auto* rows = new QWidget;
    // syncRows inserts and orders row widgets in this layout; the widget holding it sits between
    // the divider and the add row.
    table.rows = new QVBoxLayout(rows);
    table.rows->setContentsMargins(0, 0, 0, 0);
    table.rows->setSpacing(0);
    box->addWidget(rows);

    auto* add = new QHBoxLayout;
    add->setSpacing(8);
    add->setContentsMargins(0, 4, 0, 0);
    table.learn = new QPushButton;
    table.learn->setAutoDefault(false);
    table.learn->setObjectName(table.isCC ? QStringLiteral("learnCC") : QStringLiteral("learnNote"));
    const bool isCC = table.isCC;
    connect(table.learn, &QPushButton::clicked, this, [this, isCC] { toggleLearn(isCC); });
    add->addWidget(table.learn);
    table.number = new NumberTextField(rules::midiNumberExpectation(),
                                       [](const QString& t) { return bool(rules::readMIDINumber(t)); });
    table.number->setPlaceholderText(isCC ? QStringLiteral("CC #") : QStringLiteral("Note"));
    // Initial add-row numbers: 7 for controllers and 60 for notes.
    table.number->setText(isCC ? QStringLiteral("7") : QStringLiteral("60"));
    table.number->setFixedWidth(60);
    add->addWidget(table.number);
    table.channel = channelPicker(true);
    table.channel->setFixedWidth(107);
    add->addWidget(table.channel);
    table.action = actionPicker();
    table.action->setFixedWidth(213);
    selectData(table.action, QVariant::fromValue(int(isCC ? model::MIDIActionType::masterVolume : model::MIDIActionType::take)));
    add->addWidget(table.action);
    table.target = new QLineEdit;
    table.target->setPlaceholderText(QStringLiteral("Cue ID or #"));
    table.target->setFixedWidth(107);
    add->addWidget(table.target);
    // showTarget is called once by hand. The initial action was selected before this connection
    // existed, and with signals blocked.
    auto showTarget = [target = table.target, action = table.action] {
        target->setVisible(model::MIDIActionType(action->currentData().toInt()) == model::MIDIActionType::goCue);
    };
    connect(table.action, &QComboBox::currentIndexChanged, this, showTarget);
    showTarget();
    table.add = new QPushButton(isCC ? QStringLiteral("Add CC Mapping") : QStringLiteral("Add Trigger"));
    table.add->setAutoDefault(false);
    connect(table.add, &QPushButton::clicked, this, [this, isCC] { addMapping(isCC); });
    add->addWidget(table.add);
    add->addStretch(1);
    box->addLayout(add);
}

MIDIMappingRow* MIDISettingsTab::rowFor(bool isCC, const QUuid& id) const
{
    // Returns null for an id that has no row yet, including a mapping that syncRows has not
    // reached in its batches.
    return (isCC ? controllers_ : notes_).byId.value(id);
}

std::vector<MIDIRowValues> MIDISettingsTab::rowValues(bool isCC) const
{
    std::vector<MIDIRowValues> out;
    // With the manager gone the list is empty, which leaves the rows untouched because refresh
    // returns earlier in that case.
    if (!manager_)
        return out;
    if (isCC) {
        for (const model::MIDICCMapping& m : manager_->mappings().ccMappings())
            out.push_back(valuesOf(m, m.controller));
    } else {
        for (const model::MIDINoteMapping& m : manager_->mappings().noteMappings())
            out.push_back(valuesOf(m, m.note));
    }
    return out;
}

void MIDISettingsTab::refresh()
{
    if (!engine_ || !manager_)
        return;
    {
        // The blockers keep the programmatic setChecked calls from emitting toggled; the scope
        // releases them before the rows are touched.
        const QSignalBlocker a(inputToggle_);
        inputToggle_->setChecked(engine_->isEnabled());
        const QSignalBlocker b(programChangeToggle_);
        programChangeToggle_->setChecked(engine_->enableProgramChange());
    }
    const rules::SourcesLine line = rules::midiSourcesLine(engine_->isEnabled(), engine_->connectedSourceNames());
    sourcesLine_->setText(line.text);
    restyle(sourcesLine_, QStringLiteral("color: %1; font-size: 13px;")
                              .arg(css(color(line.connected ? TabColor::green : TabColor::secondary))));
    // rowsTheme_ records the theme generation the current rows were built in. A new generation
    // drops every row, and clearing order makes syncRows rebuild them all in the new colours.
    const bool retheme = rowsTheme_ != themeGeneration();
    rowsTheme_ = themeGeneration();
    for (AddRow* table : {&notes_, &controllers_}) {
        if (retheme) {
            // Rows are drawn in the colours they were made with.
            for (MIDIMappingRow* row : std::as_const(table->byId)) {
                // Hiding first removes the row from view at once. deleteLater then destroys it on
                // a later event-loop turn.
                row->hide();
                row->deleteLater();
            }
            table->byId.clear();
            table->order.clear();
        }
        const bool learning = table->isCC ? engine_->isLearningCC() : engine_->isLearningNote();
        table->learn->setText(QStringLiteral("\u25CF ") + rules::learnButtonText(!table->isCC, learning));
        restyle(table->learn, QStringLiteral("QPushButton { color: %1; font-size: 13px; font-weight: bold; "
                                             "background: %2; border: 1px solid %3; border-radius: 4px; "
                                             "padding: 4px 8px; }")
                                  .arg(css(color(TabColor::primary)),
                                       learning ? QStringLiteral("rgba(255,59,48,0.2)") : css(color(TabColor::panel)),
                                       learning ? css(color(TabColor::red)) : css(color(TabColor::divider))));
        // The learning state is also recorded as a dynamic property on the button.
        table->learn->setProperty("learning", learning);
        syncRows(*table, rowValues(table->isCC));
    }
}

// Worked example: with 100 new mappings, the first call builds 40 rows, sets order to those 40 ids
// and schedules a refresh. The next call reuses those 40 and builds 40 more, and the one after
// builds the last 20. After that the id lists match and only values are pushed.
void MIDISettingsTab::syncRows(AddRow& table, const std::vector<MIDIRowValues>& values)
{
    // Rows are made at most kRowsPerTurn at a time, the rest on the next
    // turns of the event loop: a list of a thousand mappings never holds
    // the main thread for more than a few milliseconds at once.
    constexpr int kRowsPerTurn = 40;
    QList<QUuid> order;
    order.reserve(qsizetype(values.size()));
    for (const MIDIRowValues& v : values)
        order.push_back(v.id);
    // Rows are built, dropped or moved only when the id list differs from the one last shown.
    if (order != table.order) {
        QHash<QUuid, MIDIMappingRow*> kept;
        QList<QUuid> shown;
        int made = 0;
        for (const MIDIRowValues& v : values) {
            // A repeated id keeps only its first position.
            if (kept.contains(v.id))
                continue;
            // take() removes each reused row from byId, so whatever remains after the loop belongs
            // to mappings no longer in the list.
            MIDIMappingRow* row = table.byId.take(v.id);
            // Existing rows are always reused. Only new rows count against the batch budget.
            if (!row && made < kRowsPerTurn) {
                ++made;
                const bool isCC = table.isCC;
                // The row's callbacks capture the table kind and the tab, never the row. Writes
                // and deletes go by id, which stays valid when positions shift.
                row = new MIDIMappingRow(
                    isCC, v,
                    [this, isCC](const QUuid& id, const std::function<void(MIDIRowValues&)>& change) {
                        writeRow(isCC, id, change);
                    },
                    [this, isCC](const QUuid& id) { removeRow(isCC, id); }, *this);
            }
            // A mapping whose row was not built this turn is left out of shown and gets its row on
            // a later turn.
            if (row) {
                kept.insert(v.id, row);
                shown.push_back(v.id);
            }
        }
        for (MIDIMappingRow* gone : std::as_const(table.byId)) {
            gone->hide();
            gone->deleteLater();
        }
        table.byId = kept;
        // Moves a row only when it is not already at index i. A new row, whose indexOf is -1, is
        // simply inserted. The end result is that the layout order follows the manager's list.
        for (int i = 0; i < shown.size(); ++i) {
            MIDIMappingRow* row = table.byId.value(shown[i]);
            const int at = table.rows->indexOf(row);
            if (at == i)
                continue;
            if (at >= 0)
                table.rows->removeWidget(row);
            table.rows->insertWidget(i, row);
        }
        // Storing shown rather than order makes a partly built table compare unequal on the next
        // call, which drives the remaining batches.
        table.order = shown;
        if (shown.size() < order.size())
            scheduleRefresh();
    }
    // Values go to every shown row on each call, whether or not the id list changed; setValues
    // ignores rows whose values are equal.
    for (const MIDIRowValues& v : values)
        if (MIDIMappingRow* row = table.byId.value(v.id))
            row->setValues(v);
}

void MIDISettingsTab::writeRow(bool isCC, const QUuid& id, const std::function<void(MIDIRowValues&)>& change)
{
    if (!manager_)
        return;
    // mappings is taken by value, so the edit works on a copy and the manager sees only the
    // finished list passed to store. numberOf and setNumber stand for the field that is called
    // note in one type and controller in the other.
    auto edit = [&](auto mappings, auto numberOf, auto setNumber, auto store) {
        for (auto& m : mappings) {
            if (m.id != id)
                continue;
            // The change is applied to values read from the stored mapping, not from the row, so
            // the edit starts from the manager's current state.
            MIDIRowValues v = valuesOf(m, numberOf(m));
            change(v);
            setNumber(m, v.number);
            m.channel = v.channel;
            m.actionType = v.action;
            m.targetIdentifier = v.target;
            // The whole list is stored back with the mapping at its original position.
            store(std::move(mappings));
            return;
        }
        // The mapping is gone: nothing to write.
    };
    if (isCC) {
        edit(manager_->mappings().ccMappings(), [](const model::MIDICCMapping& m) { return m.controller; },
             [](model::MIDICCMapping& m, quint8 n) { m.controller = n; },
             [this](std::vector<model::MIDICCMapping> l) { manager_->setCCMappings(std::move(l)); });
    } else {
        edit(manager_->mappings().noteMappings(), [](const model::MIDINoteMapping& m) { return m.note; },
             [](model::MIDINoteMapping& m, quint8 n) { m.note = n; },
             [this](std::vector<model::MIDINoteMapping> l) { manager_->setNoteMappings(std::move(l)); });
    }
}

void MIDISettingsTab::removeRow(bool isCC, const QUuid& id)
{
    if (!manager_)
        return;
    // A missing id stores nothing, so deleting a mapping that is already gone is a no-op.
    auto drop = [&](auto mappings, auto store) {
        const auto it = std::find_if(mappings.begin(), mappings.end(), [&](const auto& m) { return m.id == id; });
        if (it == mappings.end())
            return;
        mappings.erase(it);
        store(std::move(mappings));
    };
    if (isCC)
        drop(manager_->mappings().ccMappings(),
             [this](std::vector<model::MIDICCMapping> l) { manager_->setCCMappings(std::move(l)); });
    else
        drop(manager_->mappings().noteMappings(),
             [this](std::vector<model::MIDINoteMapping> l) { manager_->setNoteMappings(std::move(l)); });
}

// Starts or cancels learning for one table. The button's text and style change only when refresh
// next runs.
void MIDISettingsTab::toggleLearn(bool isCC)
{
    if (!engine_)
        return;
    if (isCC)
        engine_->isLearningCC() ? engine_->cancelLearningCC() : engine_->startLearningCC();
    else
        engine_->isLearningNote() ? engine_->cancelLearningNote() : engine_->startLearningNote();
}

void MIDISettingsTab::followLearned()
{
    if (!engine_)
        return;
    // Acts only when the learned value differs from the last one seen. Going back to no value
    // updates seen but leaves the fields alone. For example, if seen is 60 and the engine learns
    // 64, the field becomes 64; learning 64 again changes nothing.
    auto apply = [this](AddRow& table, std::optional<quint8>& seen, std::optional<quint8> now) {
        if (now == seen)
            return;
        seen = now;
        if (!now)
            return;
        table.number->setText(QString::number(*now));
        // The channel picker moves only when the engine reports a learned channel. Otherwise the
        // chosen channel stays.
        if (const auto channel = engine_->learnedChannel())
            selectData(table.channel, QVariant::fromValue(*channel));
    };
    apply(notes_, seenNote_, engine_->learnedNote());
    apply(controllers_, seenCC_, engine_->learnedCC());
}

void MIDISettingsTab::addMapping(bool isCC)
{
    AddRow& table = isCC ? controllers_ : notes_;
    if (!manager_)
        return;
    const auto number = rules::readMIDINumber(table.number->text());
    // Unreadable number text marks the field and stores nothing.
    if (!number) {
        table.number->markAttempt();
        return;
    }
    const auto action = model::MIDIActionType(table.action->currentData().toInt());
    const qint64 channel = table.channel->currentData().toLongLong();
    // A target is kept only for goCue. Text left in the hidden field is dropped for other actions.
    const QString target = action == model::MIDIActionType::goCue ? table.target->text() : QString();
    if (isCC) {
        auto list = manager_->mappings().ccMappings();
        // Each add gets a fresh UUID, so adding the same values twice makes two separate mappings,
        // appended at the end of the list.
        list.push_back({QUuid::createUuid(), *number, channel, action, target});
        manager_->setCCMappings(std::move(list));
    } else {
        auto list = manager_->mappings().noteMappings();
        list.push_back({QUuid::createUuid(), *number, channel, action, target});
        manager_->setNoteMappings(std::move(list));
    }
}

}  // namespace tv::ui
