/*
 * Implements the watch-folder tab and one card per folder. The tab reads the folders, their
 * statuses, the master flag, the scanning flag and the last activity message from the manager in
 * refresh. It keeps one card per folder id in cards_, with their layout order in order_, and
 * passes each card what to show through display. Cards write back through the tab. Scan, remove
 * and the enable switch call the manager directly, while option changes go through editFolder,
 * which builds an edited copy and hands it to updateWatchfolder. Every manager signal only
 * schedules a refresh. Cards are rebuilt whenever the theme generation changes.
 */
#include "ui/preferences/WatchfolderSettingsTab.h"

#include "model/CueColor.h"
#include "ui/common/Restyle.h"
#include "ui/common/ThemeColors.h"
#include "ui/preferences/ControlSettingsRules.h"
#include "ui/preferences/WatchfolderCard.h"
#include "watchfolders/WatchfolderManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace tv::ui {

namespace rules = settings_rules;
using model::WatchfolderConfig;
using model::WatchfolderTargetAction;

namespace {

// The group name written whenever a card's ingest action is switched to Add to Scene Group.
constexpr const char* kDefaultGroupName = "Watchfolder Ingest";
constexpr const char* kChooseFolderTitle = "Select Watchfolder Directory";
constexpr const char* kChooseFolderMessage = "Choose a folder to monitor for show day media arrivals";

// Qt's folder dialogs have no message line, so the widget-based one gets a
// label above its rows (its layout is a grid; the rows move down by one).
void addMessageLine(QFileDialog& dialog, const QString& text)
{
    // The label is parented to the dialog, so it is deleted with the dialog on every branch below.
    auto* message = new QLabel(text, &dialog);
    message->setObjectName(QStringLiteral("panelMessage"));
    message->setWordWrap(true);
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    // Without a grid the message goes at the end of whatever layout the dialog has. With no layout
    // at all, it stays parented but is never placed.
    if (!grid) {
        if (dialog.layout())
            dialog.layout()->addWidget(message);
        return;
    }
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    // Each item's cell is read before the item is taken, because takeAt discards its position.
    // Index 0 is used every time because taking an item shifts the rest down.
    std::vector<Placed> placed;
    while (grid->count() > 0) {
        Placed p{nullptr, 0, 0, 1, 1};
        grid->getItemPosition(0, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
        p.item = grid->takeAt(0);
        placed.push_back(p);
    }
    // The message spans every column of row 0. std::max keeps the span at least 1 if the grid
    // reports no columns.
    grid->addWidget(message, 0, 0, 1, std::max(1, grid->columnCount()));
    for (const Placed& p : placed)
        grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
}

// One existing folder, or empty when cancelled. Modal; new folders can be
// made in it. The dialog is on the heap: its parent window may go while it runs.
QString askForWatchfolder(QWidget* parent)
{
    // The QPointer lets the code tell afterwards whether the dialog was deleted during exec, for
    // example along with its parent window.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QString::fromLatin1(kChooseFolderTitle));
    // The non-native dialog is needed because addMessageLine edits the widget layout, which a
    // native dialog does not have.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    addMessageLine(*dialog, QString::fromLatin1(kChooseFolderMessage));
    const int result = dialog->exec();
    // A dialog deleted during exec counts as cancelled.
    if (!dialog)
        return {};
    // The selection is copied before the dialog is deleted, because it lives in the dialog.
    const QStringList chosen = dialog->selectedFiles();
    delete dialog;
    // A rejected dialog or an empty selection yields an empty string, which chooseFolder treats as
    // cancelled.
    return result == QDialog::Accepted && !chosen.isEmpty() ? chosen.front() : QString();
}

QIcon colorDot(const QColor& color)
{
    // A 12×12 transparent pixmap with an antialiased 8-pixel disc, leaving a 2-pixel margin on
    // every side.
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(2, 2, 8, 8));
    return QIcon(pixmap);
}

// Titles for the colour-tag picker. A value the switch does not list gets an empty title.
const char* colorTitle(model::CueColor tag)
{
    switch (tag) {
    case model::CueColor::none:
        return "No Color";
    case model::CueColor::red:
        return "Red";
    case model::CueColor::orange:
        return "Orange";
    case model::CueColor::yellow:
        return "Yellow";
    case model::CueColor::green:
        return "Green";
    case model::CueColor::blue:
        return "Blue";
    case model::CueColor::purple:
        return "Purple";
    case model::CueColor::pink:
        return "Pink";
    }
    return "";
}

}  // namespace

// --------------------------------------------------------------- card ----

WatchfolderCard::WatchfolderCard(WatchfolderSettingsTab& tab, const QUuid& id) : tab_(tab), id_(id)
{
    setObjectName(QStringLiteral("watchfolderCard"));
    // Colours are read once here and baked into the style strings. The tab therefore rebuilds
    // every card when the theme generation changes.
    const QString primary = tab.css(tab.color(TabColor::primary));
    const QString secondary = tab.css(tab.color(TabColor::secondary));
    // Makes a label with a fixed style sheet, used for every styled text on the card.
    auto text = [](const QString& css) {
        auto* l = new QLabel;
        l->setStyleSheet(css);
        return l;
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    enabled = new QCheckBox;
    enabled->setAccessibleName(QStringLiteral("Watch this folder"));
    // The handler is connected to clicked, so only the user's clicks reach the manager and
    // display's setChecked never writes back.
    connect(enabled, &QCheckBox::clicked, this, [this](bool on) {
        if (tab_.manager())
            tab_.manager()->setWatchfolderEnabled(id_, on);
    });
    top->addWidget(enabled, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    name = text(QStringLiteral("color: %1; font-size: 17px; font-weight: bold;").arg(primary));
    nameLine->addWidget(name);
    badge = new QLabel;
    badge->setObjectName(QStringLiteral("statusBadge"));
    nameLine->addWidget(badge);
    nameLine->addStretch(1);
    names->addLayout(nameLine);
    auto* pathLine = new QHBoxLayout;
    path = text(QStringLiteral("color: %1; font-size: 13px; font-family: 'DejaVu Sans Mono';").arg(secondary));
    path->setMinimumWidth(60);
    // The Ignored horizontal policy lets the label shrink below its text width. elidePath then
    // fits the text to whatever width the layout gives it.
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pathLine->addWidget(path, 1);
    revealButton = new QPushButton(QStringLiteral("\u2197"));
    revealButton->setFlat(true);
    revealButton->setAutoDefault(false);
    revealButton->setToolTip(QStringLiteral("Show in File Manager"));
    revealButton->setAccessibleName(QStringLiteral("Show in File Manager"));
    revealButton->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; border: none;").arg(tab.css(tab.color(TabColor::blue))));
    // This reveals fullPath_, the unelided path, not the label's shortened text.
    connect(revealButton, &QPushButton::clicked, this, [this] { tab_.reveal(fullPath_); });
    pathLine->addWidget(revealButton);
    names->addLayout(pathLine);
    top->addLayout(names, 1);
    scanButton = new QPushButton(QStringLiteral("\u27F3"));
    scanButton->setAutoDefault(false);
    scanButton->setToolTip(QStringLiteral("Scan this folder now"));
    scanButton->setAccessibleName(QStringLiteral("Scan this folder now"));
    connect(scanButton, &QPushButton::clicked, this, [this] {
        if (tab_.manager())
            tab_.manager()->scanWatchfolder(id_);
    });
    top->addWidget(scanButton, 0, Qt::AlignTop);
    removeButton = new QPushButton;
    removeButton->setAutoDefault(false);
    removeButton->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    removeButton->setToolTip(QStringLiteral("Remove this watchfolder"));
    removeButton->setAccessibleName(QStringLiteral("Remove this watchfolder"));
    // Removal goes straight to the manager. The card itself goes on the next refresh, once its id
    // is missing from the folder order.
    connect(removeButton, &QPushButton::clicked, this, [this] {
        if (tab_.manager())
            tab_.manager()->removeWatchfolder(id_);
    });
    top->addWidget(removeButton, 0, Qt::AlignTop);
    column->addLayout(top);
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(tab.css(tab.color(TabColor::divider))));
    column->addWidget(line);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(16);
    // Puts a caption above a control in a box on the actions row. It returns the box so that the
    // group-name column can be hidden as a whole.
    auto captioned = [&](const QString& caption, QWidget* control) {
        auto* box = new QWidget;
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(3);
        v->addWidget(text(QStringLiteral("color: %1; font-size: 13px; font-weight: bold;").arg(primary)));
        // itemAt(0) is the caption label added on the line above.
        static_cast<QLabel*>(v->itemAt(0)->widget())->setText(caption);
        v->addWidget(control);
        actions->addWidget(box);
        return box;
    };
    action = new QComboBox;
    action->setFixedWidth(253);
    // Each item's data is the Kind as an int, which display looks up with findData.
    action->addItem(QStringLiteral("Append to Playlist"), int(WatchfolderTargetAction::Kind::appendToPlaylist));
    action->addItem(QStringLiteral("Add to Scene Group"), int(WatchfolderTargetAction::Kind::addToGroup));
    action->addItem(QStringLiteral("Replace Matching Cue"), int(WatchfolderTargetAction::Kind::replaceMatchingCue));
    connect(action, &QComboBox::activated, this, [this] {
        const auto kind = WatchfolderTargetAction::Kind(action->currentData().toInt());
        // Choosing Add to Scene Group writes the default group name. Any other kind is written
        // with an empty group name, so a name typed earlier is not kept.
        tab_.editFolder(id_, [kind](WatchfolderConfig& c) {
            c.targetAction = kind == WatchfolderTargetAction::Kind::addToGroup
                                 ? WatchfolderTargetAction::addToGroup(QString::fromLatin1(kDefaultGroupName))
                                 : WatchfolderTargetAction{kind, {}};
        });
    });
    captioned(QStringLiteral("Ingest Action:"), action);
    groupName = new QLineEdit;
    groupName->setPlaceholderText(QStringLiteral("Group Name"));
    groupName->setFixedWidth(213);
    // textEdited fires only when the user types. Each keystroke writes an addToGroup action with
    // the typed text.
    connect(groupName, &QLineEdit::textEdited, this, [this](const QString& typed) {
        tab_.editFolder(id_, [typed](WatchfolderConfig& c) { c.targetAction = WatchfolderTargetAction::addToGroup(typed); });
    });
    groupColumn = captioned(QStringLiteral("Target Group Name:"), groupName);
    colorTag = new QComboBox;
    colorTag->setFixedWidth(173);
    for (model::CueColor tag : model::kAllCueColors) {
        // The no-colour entry has no icon; every other entry gets a dot in its model colour.
        if (tag == model::CueColor::none)
            colorTag->addItem(QString::fromLatin1(colorTitle(tag)), int(tag));
        else
            colorTag->addItem(colorDot(toQColor(model::color(tag))), QString::fromLatin1(colorTitle(tag)), int(tag));
    }
    connect(colorTag, &QComboBox::activated, this, [this] {
        const auto tag = model::CueColor(colorTag->currentData().toInt());
        tab_.editFolder(id_, [tag](WatchfolderConfig& c) { c.colorTag = tag; });
    });
    captioned(QStringLiteral("Asset Color Tag:"), colorTag);
    actions->addStretch(1);
    column->addLayout(actions);

    auto* options = new QHBoxLayout;
    recursive = new QCheckBox(QStringLiteral("Scan Subfolders (Recursive)"));
    relink = new QCheckBox(QStringLiteral("Auto-Relink Missing Show Cues"));
    for (QCheckBox* box : {recursive, relink}) {
        box->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(primary));
        options->addWidget(box);
    }
    // Both options use clicked, so display's blocked setChecked calls never write back.
    connect(recursive, &QCheckBox::clicked, this,
            [this](bool on) { tab_.editFolder(id_, [on](WatchfolderConfig& c) { c.recursive = on; }); });
    connect(relink, &QCheckBox::clicked, this,
            [this](bool on) { tab_.editFolder(id_, [on](WatchfolderConfig& c) { c.autoRelinkMissingCues = on; }); });
    options->addStretch(1);
    auto* stabilizationGroup = new QWidget;
    stabilizationGroup->setToolTip(QStringLiteral("Wait duration to verify file size is stable before importing "
                                                  "(prevents tearing on network or USB copy)"));
    auto* s = new QHBoxLayout(stabilizationGroup);
    s->setContentsMargins(0, 0, 0, 0);
    QLabel* caption = text(QStringLiteral("color: %1; font-size: 13px;").arg(secondary));
    caption->setText(QStringLiteral("Copy Stabilization:"));
    s->addWidget(caption);
    stabilization = text(QStringLiteral("color: %1; font-size: 15px; font-weight: bold; font-family: 'DejaVu Sans Mono';").arg(primary));
    s->addWidget(stabilization);
    slider = new QSlider(Qt::Horizontal);
    // The slider works in steps from 1 to 10. rules::stabilizationSeconds maps each step to the
    // seconds stored in the config.
    slider->setRange(1, 10);
    slider->setPageStep(1);
    slider->setFixedWidth(120);
    // The handler is connected to valueChanged, so keyboard steps and every position passed in a
    // drag each write an edit. display blocks this signal when it sets the value itself.
    connect(slider, &QSlider::valueChanged, this, [this](int step) {
        const double seconds = rules::stabilizationSeconds(step);
        stabilization->setText(rules::stabilizationText(seconds));
        tab_.editFolder(id_, [seconds](WatchfolderConfig& c) { c.stabilizationDelaySeconds = seconds; });
    });
    s->addWidget(slider);
    options->addWidget(stabilizationGroup);
    column->addLayout(options);

    auto* footer = new QHBoxLayout;
    activity = text(QStringLiteral("color: %1; font-size: 13px;").arg(secondary));
    footer->addWidget(activity);
    footer->addStretch(1);
    imported = text(QStringLiteral("color: %1; font-size: 13px; font-weight: 600;").arg(secondary));
    footer->addWidget(imported);
    column->addLayout(footer);
}

void WatchfolderCard::display(const WatchfolderConfig& config, const model::WatchfolderStatus& status, bool masterEnabled)
{
    // An enabled folder gets a blue outline at 30% alpha, and a disabled one gets the divider
    // colour.
    const QColor outline = config.isEnabled ? withAlpha(tab_.color(TabColor::blue), 0.3) : tab_.color(TabColor::divider);
    const QString style = QStringLiteral("QFrame#watchfolderCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                              .arg(tab_.css(tab_.color(TabColor::panel)), tab_.css(outline));
    // The style sheet is replaced only when it changes, because setting one restyles the card and
    // all its children.
    if (style != style_) {
        style_ = style;
        setStyleSheet(style);
    }
    {
        // The blocker keeps the programmatic check from emitting signals.
        const QSignalBlocker block(enabled);
        enabled->setChecked(config.isEnabled);
    }
    if (name->text() != config.name)
        name->setText(config.name);
    const QColor tone = rules::watchfolderStatusColor(status.kind);
    // The badge shows a leading dot before the status text, coloured by status kind, over a 12%
    // tint of the same colour.
    const QString badgeText = QStringLiteral("\u25CF ") + status.displayText();
    if (badge->text() != badgeText)
        badge->setText(badgeText);
    restyle(badge, QStringLiteral("color: %1; background: %2; font-size: 13px; font-weight: 600; border-radius: 4px; "
                                  "padding: 1px 6px;")
                       .arg(tab_.css(tone), tab_.css(withAlpha(tone, 0.12))));
    // A non-local URL is shown in full as a URL string.
    const QString local = config.url.isLocalFile() ? config.url.toLocalFile() : config.url.toString();
    // The path is re-elided only when it changes; width changes are handled by resizeEvent.
    if (local != fullPath_) {
        fullPath_ = local;
        path->setToolTip(local);
        elidePath();
    }
    // Scanning needs both this folder and the master switch to be enabled.
    const bool canScan = config.isEnabled && masterEnabled;
    scanButton->setEnabled(canScan);
    {
        const QSignalBlocker block(action);
        // An unknown kind makes findData return -1, which clears the selection.
        action->setCurrentIndex(action->findData(int(config.targetAction.kind)));
    }
    const bool inGroup = config.targetAction.kind == WatchfolderTargetAction::Kind::addToGroup;
    groupColumn->setVisible(inGroup);
    // The field is not overwritten while it has focus, so the manager's echo of each keystroke
    // cannot reset the text or the cursor the user is typing.
    if (inGroup && !groupName->hasFocus() && groupName->text() != config.targetAction.groupName)
        groupName->setText(config.targetAction.groupName);
    {
        const QSignalBlocker block(colorTag);
        colorTag->setCurrentIndex(colorTag->findData(int(config.colorTag)));
    }
    {
        const QSignalBlocker a(recursive);
        recursive->setChecked(config.recursive);
        const QSignalBlocker b(relink);
        relink->setChecked(config.autoRelinkMissingCues);
    }
    // While the user holds the handle, neither the slider nor its label is reset from the config,
    // so the echo of a drag cannot pull the handle back.
    if (!slider->isSliderDown()) {
        const QSignalBlocker block(slider);
        // The step comes from the stored seconds, and the label is built from those same seconds,
        // not from the step.
        slider->setValue(rules::stabilizationStep(config.stabilizationDelaySeconds));
        stabilization->setText(rules::stabilizationText(config.stabilizationDelaySeconds));
    }
    const QString footerText = rules::footerActivityText(config);
    if (activity->text() != footerText)
        activity->setText(footerText);
    const QString count = rules::importedCuesText(config.importedFileCount);
    if (imported->text() != count)
        imported->setText(count);
}

void WatchfolderCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    elidePath();
}

void WatchfolderCard::elidePath()
{
    // Middle elision keeps both the start and the end of the path. The width floor of 60 still
    // gives text to a label that has not yet been laid out and reports a width of 0.
    path->setText(path->fontMetrics().elidedText(fullPath_, Qt::ElideMiddle, std::max(60, path->width())));
}

// ---------------------------------------------------------------- tab ----

WatchfolderSettingsTab::WatchfolderSettingsTab(const PanelServices& services, watchfolders::WatchfolderManager& manager,
                                               QWidget* parent)
    : SettingsTab(services, parent), manager_(&manager, &manager)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("Show Day Watchfolders & Ingest"), TabColor::primary, 17, "600"));
    header->addStretch(1);
    masterToggle_ = new QCheckBox(QStringLiteral("Enable Watchfolders"));
    masterToggle_->setObjectName(QStringLiteral("watchfoldersMaster"));
    themed(masterToggle_, [this] { return QStringLiteral("color: %1; font-size: 15px; font-weight: bold;").arg(css(color(TabColor::primary))); });
    connect(masterToggle_, &QCheckBox::clicked, this, [this](bool on) {
        if (manager_)
            manager_->setMasterEnabled(on);
    });
    header->addWidget(masterToggle_);
    column->addLayout(header);
    QLabel* description = label(QStringLiteral("Monitors designated directories for newly arriving media (from shared "
                                               "network storage, Dropbox, or ingest drops) and automatically ingests "
                                               "them into your show playlist with write-stabilization protection."),
                                TabColor::secondary, 13);
    description->setWordWrap(true);
    column->addWidget(description);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("+ Add Watchfolder..."));
    add->setAutoDefault(false);
    add->setObjectName(QStringLiteral("addWatchfolder"));
    themed(add, [this] {
        return QStringLiteral("QPushButton { color: white; background: %1; border-radius: 5px; padding: 4px 10px; }")
            .arg(css(color(TabColor::blue)));
    });
    // Both add buttons, here and in the empty state, open the same chooser.
    connect(add, &QPushButton::clicked, this, &WatchfolderSettingsTab::chooseFolder);
    buttons->addWidget(add);
    scanning_ = new QProgressBar;
    // A range of 0 to 0 turns the bar into a busy indicator; refresh shows it only while the
    // manager is scanning.
    scanning_->setRange(0, 0);
    scanning_->setFixedSize(16, 16);
    scanning_->setTextVisible(false);
    buttons->addWidget(scanning_);
    scanAll_ = new QPushButton(QStringLiteral("\u27F3 Scan All Now"));
    scanAll_->setAutoDefault(false);
    scanAll_->setObjectName(QStringLiteral("scanAll"));
    connect(scanAll_, &QPushButton::clicked, this, [this] {
        if (manager_)
            manager_->scanAllNow();
    });
    buttons->addWidget(scanAll_);
    buttons->addStretch(1);
    activity_ = label(QString(), TabColor::secondary, 12);
    activity_->setObjectName(QStringLiteral("activityMessage"));
    buttons->addWidget(activity_);
    column->addLayout(buttons);

    emptyState_ = new QFrame;
    emptyState_->setObjectName(QStringLiteral("emptyState"));
    themed(emptyState_, [this] {
        return QStringLiteral("QFrame#emptyState { background: %1; border-radius: 8px; }").arg(css(color(TabColor::panel)));
    });
    auto* empty = new QVBoxLayout(emptyState_);
    empty->setContentsMargins(16, 24, 16, 24);
    empty->setSpacing(8);
    for (QLabel* l : {label(QStringLiteral("No Watchfolders Configured"), TabColor::primary, 15, "bold"),
                      label(QStringLiteral("Add a local or shared network folder where media files arrive during show day."),
                            TabColor::secondary, 13)}) {
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        empty->addWidget(l);
    }
    auto* first = new QPushButton(QStringLiteral("Add First Watchfolder..."));
    first->setAutoDefault(false);
    connect(first, &QPushButton::clicked, this, &WatchfolderSettingsTab::chooseFolder);
    empty->addWidget(first, 0, Qt::AlignHCenter);
    column->addWidget(emptyState_);
    // Cards are placed between the empty-state frame and the closing stretch, so they stack from
    // the top.
    cardColumn_ = new QVBoxLayout;
    cardColumn_->setSpacing(12);
    column->addLayout(cardColumn_);
    column->addStretch(1);

    // All five manager signals share one handler, and each only calls scheduleRefresh.
    const auto later = [this] { scheduleRefresh(); };
    connect(&manager, &watchfolders::WatchfolderManager::watchfoldersChanged, this, later);
    connect(&manager, &watchfolders::WatchfolderManager::isMasterEnabledChanged, this, later);
    connect(&manager, &watchfolders::WatchfolderManager::statusByFolderChanged, this, later);
    connect(&manager, &watchfolders::WatchfolderManager::lastActivityMessageChanged, this, later);
    connect(&manager, &watchfolders::WatchfolderManager::isScanningChanged, this, later);
    // Shows the current state at once instead of waiting for a scheduled refresh.
    refreshNow();
}

void WatchfolderSettingsTab::refresh()
{
    if (!manager_)
        return;
    const auto& folders = manager_->watchfolders();
    const bool master = manager_->isMasterEnabled();
    {
        const QSignalBlocker block(masterToggle_);
        masterToggle_->setChecked(master);
    }
    // Scan All needs the master switch on and at least one folder.
    scanAll_->setEnabled(master && !folders.empty());
    scanning_->setVisible(manager_->isScanning());
    activity_->setText(manager_->lastActivityMessage());
    activity_->setVisible(!manager_->lastActivityMessage().isEmpty());
    emptyState_->setVisible(folders.empty());

    // Clearing cards_ and order_ makes the order comparison below differ, so fresh cards are built
    // in the current colours. Old cards are hidden so they vanish at once, and deleteLater
    // destroys them after control returns to the event loop.
    if (cardsTheme_ != themeGeneration()) {
        // Cards are drawn in the colours they were made with.
        cardsTheme_ = themeGeneration();
        for (WatchfolderCard* card : std::as_const(cards_)) {
            card->hide();
            card->deleteLater();
        }
        cards_.clear();
        order_.clear();
    }
    QList<QUuid> order;
    for (const WatchfolderConfig& config : folders)
        order.push_back(config.id);
    // Cards are created, dropped or re-laid out only when the sequence of ids changes. Otherwise
    // the existing cards are just redisplayed below.
    if (order != order_) {
        QHash<QUuid, WatchfolderCard*> kept;
        for (const QUuid& id : std::as_const(order)) {
            // take removes each listed card from cards_, so whatever remains afterwards belongs to
            // ids that are no longer listed. The kept check stops a repeated id from getting a
            // second card; for example, the order A, B, A yields two cards.
            WatchfolderCard* card = cards_.take(id);
            if (!card && !kept.contains(id))
                card = new WatchfolderCard(*this, id);
            if (card)
                kept.insert(id, card);
        }
        // Cards for vanished ids are hidden at once and deleted later.
        for (WatchfolderCard* gone : std::as_const(cards_)) {
            gone->hide();
            gone->deleteLater();
        }
        cards_ = kept;
        // Only the layout items are emptied here; the cards keep the tab as their parent.
        while (QLayoutItem* item = cardColumn_->takeAt(0))
            delete item;  // the item only: its card stays
        // Cards are re-added in the new order. The indexOf check skips a repeated id's second
        // appearance.
        for (const QUuid& id : std::as_const(order))
            if (WatchfolderCard* card = cards_.value(id); card && cardColumn_->indexOf(card) < 0)
                cardColumn_->addWidget(card);
        order_ = order;
    }
    const auto& statuses = manager_->statusByFolder();
    for (const WatchfolderConfig& config : folders) {
        WatchfolderCard* card = cards_.value(config.id);
        if (!card)
            continue;
        // A folder without a status entry passes nullopt, and effectiveStatus combines that with
        // the folder's enabled flag.
        const auto entry = statuses.constFind(config.id);
        card->display(config,
                   rules::effectiveStatus(entry == statuses.constEnd() ? std::nullopt : std::optional(*entry),
                                          config.isEnabled),
                   master);
    }
}

// The change is applied through rules::editedFolder to the manager's current list. The manager is
// updated only when that call yields an edited folder.
void WatchfolderSettingsTab::editFolder(const QUuid& id, const std::function<void(WatchfolderConfig&)>& change)
{
    if (!manager_)
        return;
    if (const auto edited = rules::editedFolder(manager_->watchfolders(), id, change))
        manager_->updateWatchfolder(*edited);
}

void WatchfolderSettingsTab::chooseFolder()
{
    if (!manager_)
        return;
    // The chooser runs a nested event loop, during which the tab may be destroyed. self is checked
    // after it returns, and manager_ is checked again.
    const QPointer<WatchfolderSettingsTab> self(this);
    // A chooseWatchfolder service, when set, replaces the built-in dialog.
    const QString folder =
        services_.chooseWatchfolder ? services_.chooseWatchfolder(window()) : askForWatchfolder(window());
    if (!self || folder.isEmpty() || !manager_)
        return;
    // A new folder is added as a local-file URL with an empty name, the append-to-playlist action,
    // a blue colour tag and a stabilisation of 1.5 seconds.
    manager_->addWatchfolder(QUrl::fromLocalFile(folder), QString(), WatchfolderTargetAction::appendToPlaylist(), false,
                             true, model::CueColor::blue, 1.5);
}

void WatchfolderSettingsTab::reveal(const QString& path)
{
    // A revealInFileManager service, when set, is used. Otherwise the path itself is opened as a
    // local URL through desktop services.
    if (services_.revealInFileManager)
        services_.revealInFileManager(QStringList{path});
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace tv::ui
