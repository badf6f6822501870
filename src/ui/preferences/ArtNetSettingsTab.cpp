/*
 * Builds the Art-Net settings tab and keeps it in step with the Art-Net input and the
 * external-control manager. The constructor lays out two groups, the receiver configuration and
 * the DMX channel mappings. It wires each control to the manager (switch, universe, mappings), to
 * the engine (learn, cancel) or to the user defaults (interface), then fills the interface picker.
 * The manager's changed signal drives followLearned and then a scheduled refresh. refresh updates
 * the labels every time but rebuilds the mapping list only when its ids differ from listed_, so
 * other changes leave the rows and the selection alone.
 */
#include "ui/preferences/ArtNetSettingsTab.h"

#include "control/ControlMappingStore.h"
#include "control/ExternalControlManager.h"
#include "control/artnet/ArtNetInput.h"
#include "platform/UserDefaults.h"
#include "ui/common/Restyle.h"
#include "ui/common/ThemeColors.h"
#include "ui/preferences/ControlSettingsRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QNetworkInterface>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv::ui {

namespace rules = settings_rules;

// seenChannel_ starts at the engine's current learned channel. A channel learned before the tab
// opened is therefore not copied into the channel field on the first changed signal.
ArtNetSettingsTab::ArtNetSettingsTab(const PanelServices& services, control::ExternalControlManager& manager,
                                     control::ArtNetInput& artNet, QWidget* parent)
    : SettingsTab(services, parent), manager_(&manager, &manager), artNet_(&artNet),
      seenChannel_(artNet.engine().learnedChannel())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(20);

    QVBoxLayout* config = group(column, QStringLiteral("Art-Net Configuration"), 16);
    config->addWidget(label(QStringLiteral("Receive DMX over IP via the Art-Net protocol (Port 6454)."),
                            TabColor::secondary, 13));
    enableToggle_ = new QCheckBox(QStringLiteral("Enable Art-Net Server"));
    themed(enableToggle_, [this] { return QStringLiteral("color: %1; font-size: 15px; font-weight: 600;").arg(css(color(TabColor::primary))); });
    // Connected to clicked, which fires only on a user action. refresh can therefore set the check
    // state without calling back into the manager.
    connect(enableToggle_, &QCheckBox::clicked, this, [this](bool on) {
        // Without a manager the click still schedules a refresh, and refresh puts the box back to
        // the engine's enabled state.
        if (manager_)
            manager_->setArtNetEnabled(on);
        scheduleRefresh();
    });
    config->addWidget(enableToggle_);
    auto* universeRow = new QHBoxLayout;
    universeRow->addWidget(label(QStringLiteral("Target Universe (0-32767):"), TabColor::primary, 15));
    // The field accepts any text readUniverse can read, which means any int and not only 0 to
    // 32767. "40000" is taken and stored, and universeNote explains why nothing arrives on it.
    universeField_ = new NumberTextField(rules::universeExpectation(),
                                         [](const QString& t) { return bool(rules::readUniverse(t)); });
    universeField_->setObjectName(QStringLiteral("universe"));
    universeField_->setPlaceholderText(QStringLiteral("Universe"));
    universeField_->setFixedWidth(107);
    universeField_->setText(QString::number(artNet.engine().targetUniverse()));
    // editingFinished fires on Return or when focus leaves the field. Only then is the universe
    // stored, never on each keystroke.
    connect(universeField_, &QLineEdit::editingFinished, this, &ArtNetSettingsTab::commitUniverse);
    universeRow->addWidget(universeField_);
    universeRow->addSpacing(16);
    universeRow->addWidget(label(QStringLiteral("Interface:"), TabColor::primary, 15));
    interfacePicker_ = new QComboBox;
    interfacePicker_->setObjectName(QStringLiteral("artNetInterface"));
    interfacePicker_->setMinimumWidth(180);
    // activated fires only for a user choice. refillInterfaces also blocks signals while it sets
    // the index, so filling the picker never writes the defaults or restarts the server.
    connect(interfacePicker_, &QComboBox::activated, this, [this] {
        // The services' own defaults are used when present; otherwise the shared standard store is
        // used. refillInterfaces reads the same key from the same place.
        platform::UserDefaults& defaults = services_.defaults ? *services_.defaults : platform::UserDefaults::standard();
        (void)defaults.setString(QString::fromLatin1(control::ArtNetServer::kInterfaceKey),
                                 interfacePicker_->currentData().toString());
        // The node reads its interface when it starts.
        if (artNet_->server().isRunning())
            artNet_->server().start();
    });
    universeRow->addWidget(interfacePicker_);
    universeRow->addStretch(1);
    config->addLayout(universeRow);
    universeNote_ = label(QString(), TabColor::orange, 13);
    universeNote_->setObjectName(QStringLiteral("universeNote"));
    universeNote_->setWordWrap(true);
    config->addWidget(universeNote_);
    statusLine_ = new QLabel;
    statusLine_->setObjectName(QStringLiteral("artNetStatus"));
    config->addWidget(statusLine_);
    universeLine_ = label(QString(), TabColor::secondary, 13);
    universeLine_->setObjectName(QStringLiteral("lastUniverse"));
    config->addWidget(universeLine_);

    QVBoxLayout* mappings = group(column, QStringLiteral("DMX Channel Mappings"), 12);
    auto* learnRow = new QHBoxLayout;
    learnButton_ = new QPushButton(QStringLiteral("Learn DMX Channel"));
    learnButton_->setAutoDefault(false);
    // Learning starts on the engine directly. followLearned later copies the channel it catches
    // into the channel field.
    connect(learnButton_, &QPushButton::clicked, this, [this] { artNet_->engine().startLearning(); });
    learnRow->addWidget(learnButton_);
    waiting_ = label(QStringLiteral("Waiting for DMX input..."), TabColor::orange, 15, "600");
    learnRow->addWidget(waiting_);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"));
    cancelButton_->setAutoDefault(false);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { artNet_->engine().cancelLearning(); });
    learnRow->addWidget(cancelButton_);
    learnRow->addStretch(1);
    mappings->addLayout(learnRow);
    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    channelField_ = new NumberTextField(rules::dmxChannelExpectation(),
                                        [](const QString& t) { return bool(rules::readDMXChannel(t)); });
    channelField_->setObjectName(QStringLiteral("dmxChannel"));
    channelField_->setPlaceholderText(QStringLiteral("Ch (1-512)"));
    channelField_->setFixedWidth(107);
    addRow->addWidget(channelField_);
    actionPicker_ = new QComboBox;
    actionPicker_->setFixedWidth(187);
    // Each entry carries its action as an int in the item data. showCue and addMapping cast it
    // back to MIDIActionType.
    for (model::MIDIActionType action : model::kAllMIDIActionTypes)
        actionPicker_->addItem(rules::actionTitle(action), int(action));
    addRow->addWidget(actionPicker_);
    cueField_ = new QLineEdit;
    cueField_->setPlaceholderText(QStringLiteral("Cue Number"));
    cueField_->setFixedWidth(133);
    addRow->addWidget(cueField_);
    // The cue number matters only for goCue, so the field is shown just for that action.
    auto showCue = [this] {
        cueField_->setVisible(model::MIDIActionType(actionPicker_->currentData().toInt()) == model::MIDIActionType::goCue);
    };
    connect(actionPicker_, &QComboBox::currentIndexChanged, this, showCue);
    // Run once here so the field's visibility matches the first action before any index change.
    showCue();
    addButton_ = new QPushButton(QStringLiteral("+"));
    addButton_->setObjectName(QStringLiteral("addDMXMapping"));
    addButton_->setAccessibleName(QStringLiteral("Add Mapping"));
    addButton_->setToolTip(QStringLiteral("Add Mapping"));
    addButton_->setAutoDefault(false);
    addButton_->setFixedWidth(32);
    themed(addButton_, [this] {
        return QStringLiteral("QPushButton { color: white; background: %1; border-radius: 10px; font-weight: bold; }"
                              "QPushButton:disabled { background: %2; }")
            .arg(css(color(TabColor::green)), css(color(TabColor::divider)));
    });
    connect(addButton_, &QPushButton::clicked, this, &ArtNetSettingsTab::addMapping);
    // The button only asks for a whole number and does not check the range. "600" enables it;
    // addMapping then refuses it through readDMXChannel (1 to 512) and marks the attempt.
    auto enableAdd = [this] { addButton_->setEnabled(rules::readWholeNumber(channelField_->text()).has_value()); };
    connect(channelField_, &QLineEdit::textChanged, this, enableAdd);
    enableAdd();
    addRow->addWidget(addButton_);
    addRow->addStretch(1);
    mappings->addLayout(addRow);
    mappings->addWidget(divider());
    emptyText_ = label(QStringLiteral("No DMX mappings configured."), TabColor::secondary, 13);
    // Appends italics to the style sheet the label helper set, rather than replacing it.
    emptyText_->setStyleSheet(emptyText_->styleSheet() + QStringLiteral(" font-style: italic;"));
    emptyText_->setContentsMargins(0, 8, 0, 8);
    mappings->addWidget(emptyText_);
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("dmxMappings"));
    list_->setFixedHeight(200);
    themed(list_, [this] {
        return QStringLiteral("QListWidget { background: %1; border: 1px solid %2; border-radius: 6px; }"
                              "QListWidget::item:selected { background: %3; }")
            .arg(css(color(TabColor::panel).darker(140)), css(color(TabColor::divider)),
                 css(withAlpha(color(TabColor::blue), 0.35)));
    });
    // Extended selection lets the Delete key and the context menu remove several mappings at once.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The tab filters the list's key presses so Delete and Backspace remove the selected mappings;
    // see eventFilter.
    list_->installEventFilter(this);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu runs modally. Choosing Delete removes every selected item, not just the one under
    // the cursor.
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        QAction* remove = menu.addAction(QStringLiteral("Delete"));
        if (menu.exec(list_->viewport()->mapToGlobal(at)) == remove) {
            QList<QUuid> ids;
            for (QListWidgetItem* item : list_->selectedItems())
                ids.push_back(item->data(Qt::UserRole).toUuid());
            deleteMappings(ids);
        }
    });
    mappings->addWidget(list_);
    column->addStretch(1);

    refillInterfaces();
    // The learned channel is copied before the refresh, so the field reflects it by the time the
    // tab redraws.
    connect(&manager, &control::ExternalControlManager::changed, this, [this] {
        followLearned();
        scheduleRefresh();
    });
    refreshNow();
}

void ArtNetSettingsTab::refillInterfaces()
{
    // Blocks the picker's signals while it is cleared, refilled and reselected, so none of these
    // steps looks like a user choice.
    const QSignalBlocker block(interfacePicker_);
    interfacePicker_->clear();
    interfacePicker_->addItem(QStringLiteral("All Interfaces"), QString());
    const auto interfaces = QNetworkInterface::allInterfaces();
    // Only interfaces that are up are listed. Each item shows the readable name and keeps the
    // system name as its data, which is the value stored.
    for (const QNetworkInterface& interface : interfaces) {
        if (!(interface.flags() & QNetworkInterface::IsUp))
            continue;
        interfacePicker_->addItem(interface.humanReadableName(), interface.name());
    }
    platform::UserDefaults& defaults = services_.defaults ? *services_.defaults : platform::UserDefaults::standard();
    const QString chosen = defaults.stringValue(QString::fromLatin1(control::ArtNetServer::kInterfaceKey)).value_or(QString());
    int index = interfacePicker_->findData(chosen);
    // A stored name that no listed interface carries gets its own "(not present)" entry and is
    // selected. The picker keeps showing the saved choice instead of switching to another.
    if (index < 0) {
        interfacePicker_->addItem(chosen + QStringLiteral(" (not present)"), chosen);
        index = interfacePicker_->count() - 1;
    }
    interfacePicker_->setCurrentIndex(index);
}

void ArtNetSettingsTab::refresh()
{
    control::ArtNetEngine& engine = artNet_->engine();
    control::ArtNetServer& server = artNet_->server();
    {
        // Blocked so that setting the box from the engine emits nothing.
        const QSignalBlocker block(enableToggle_);
        enableToggle_->setChecked(engine.isEnabled());
    }
    // The text is left alone while the user is typing in the field. When the field is unfocused,
    // it is rewritten only if it does not read as the engine's universe. For example, "5" becomes
    // "12" after the target moves to 12, and unreadable text is replaced.
    if (!universeField_->hasFocus() && rules::readUniverse(universeField_->text()) != engine.targetUniverse())
        universeField_->setText(QString::number(engine.targetUniverse()));
    const QString note = rules::universeNote(engine.targetUniverse());
    universeNote_->setText(note);
    // The note is non-empty only for a universe outside 0 to 32767, so the line appears just then.
    universeNote_->setVisible(!note.isEmpty());
    statusLine_->setText(QStringLiteral("Server Status: ") + server.statusDescription());
    restyle(statusLine_, QStringLiteral("color: %1; font-size: 13px; font-weight: bold;")
                             .arg(css(color(server.isRunning() ? TabColor::green : TabColor::red))));
    universeLine_->setVisible(server.isRunning());
    universeLine_->setText(rules::lastUniverseText(server.lastReceivedUniverse()));
    // Only one of the learn button and the waiting label with Cancel is visible at a time, chosen
    // by the engine's learning state.
    learnButton_->setVisible(!engine.isLearning());
    waiting_->setVisible(engine.isLearning());
    cancelButton_->setVisible(engine.isLearning());

    // Prefers the manager's stored mappings and falls back to the engine's own list when there is
    // no manager.
    const auto& mappings = manager_ ? manager_->mappings().artNetMappings() : engine.mappings();
    emptyText_->setVisible(mappings.empty());
    list_->setVisible(!mappings.empty());
    QList<QUuid> ids;
    for (const model::ArtNetDMXMapping& m : mappings)
        ids.push_back(m.id);
    // The ids are compared in order. An unchanged list returns here, after the visibility updates,
    // and keeps the current rows and selection.
    if (ids == listed_)
        return;
    listed_ = ids;
    list_->clear();
    for (const model::ArtNetDMXMapping& m : mappings) {
        // Each item keeps its mapping's uuid under UserRole. The delete paths read it back from
        // the selected items.
        auto* item = new QListWidgetItem(list_);
        item->setData(Qt::UserRole, m.id);
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 4, 4, 4);
        QLabel* channel = label(QStringLiteral("Channel %1").arg(m.channel), TabColor::primary, 15, "bold");
        channel->setFixedWidth(133);
        line->addWidget(channel);
        line->addWidget(label(rules::artNetMappingText(m.actionType, m.targetIdentifier), TabColor::secondary, 15));
        line->addStretch(1);
        // The item takes its height from the row widget it hosts. The accessible text repeats the
        // row's content, because the visible text lives in that widget rather than in the item.
        item->setSizeHint(row->sizeHint());
        item->setData(Qt::AccessibleTextRole,
                      QStringLiteral("Channel %1, %2").arg(m.channel).arg(rules::artNetMappingText(m.actionType, m.targetIdentifier)));
        list_->setItemWidget(item, row);
    }
}

bool ArtNetSettingsTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The key press is consumed even when nothing is selected; deleteMappings then returns
        // without acting.
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            QList<QUuid> ids;
            for (QListWidgetItem* item : list_->selectedItems())
                ids.push_back(item->data(Qt::UserRole).toUuid());
            deleteMappings(ids);
            return true;
        }
    }
    return SettingsTab::eventFilter(watched, event);
}

void ArtNetSettingsTab::followLearned()
{
    // Acts only when the learned channel changes. For example, with nothing seen and 17 learned,
    // the field becomes "17". A later signal with 17 still learned leaves the user's edits alone,
    // and a return to none leaves the field as it is.
    const std::optional<int> now = artNet_->engine().learnedChannel();
    if (now == seenChannel_)
        return;
    seenChannel_ = now;
    if (now)
        channelField_->setText(QString::number(*now));
}

void ArtNetSettingsTab::commitUniverse()
{
    const auto universe = rules::readUniverse(universeField_->text());
    // Text that does not read as an int stops here, as does a missing manager or Art-Net input.
    if (!universe || !manager_ || !manager_->artNet())
        return;  // the outline stays and nothing is stored
    // Stores only a changed universe, so leaving the field without editing writes nothing.
    if (*universe != artNet_->engine().targetUniverse())
        manager_->artNet()->setTargetUniverse(*universe);
}

void ArtNetSettingsTab::addMapping()
{
    // Accepts only channels from 1 to 512. Anything else, or no manager, marks the field and adds
    // nothing.
    const auto channel = rules::readDMXChannel(channelField_->text());
    if (!channel || !manager_) {
        channelField_->markAttempt();
        return;
    }
    // Copies the manager's list, appends a mapping under a fresh uuid and hands the whole list
    // back. The fields are cleared only after the manager takes it.
    auto list = manager_->mappings().artNetMappings();
    list.push_back({QUuid::createUuid(), *channel, model::MIDIActionType(actionPicker_->currentData().toInt()),
                    cueField_->text()});
    manager_->setArtNetMappings(std::move(list));
    channelField_->clear();
    cueField_->clear();
}

void ArtNetSettingsTab::deleteMappings(const QList<QUuid>& ids)
{
    if (!manager_ || ids.isEmpty())
        return;
    // Ids that match no mapping are ignored. The manager is handed a list only when at least one
    // mapping was removed.
    auto list = manager_->mappings().artNetMappings();
    const auto before = list.size();
    std::erase_if(list, [&](const model::ArtNetDMXMapping& m) { return ids.contains(m.id); });
    if (list.size() != before)
        manager_->setArtNetMappings(std::move(list));
}

}  // namespace tv::ui
