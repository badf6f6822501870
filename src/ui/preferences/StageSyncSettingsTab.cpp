/*
 * Edits the StageSync engine's redundancy role, peer address, port, automatic takeover and
 * fencing, and shared secret, and shows link status, heartbeat and epoch. Most edits go straight
 * to the engine as the user acts. Every engine change signal schedules one coalesced refresh,
 * which copies the engine's state back into the widgets, with signals blocked where copying would
 * echo. The engine is held through Guarded, so each use first checks that it still exists. The
 * shared secret is different: it is written only when editing ends, through commitSecret.
 */
#include "ui/preferences/StageSyncSettingsTab.h"

#include "control/stagesync/StageSyncEngine.h"
#include "ui/common/Restyle.h"
#include "ui/preferences/ControlSettingsRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv::ui {

namespace rules = settings_rules;
using model::SyncRedundancyRole;

// Both arguments are the same engine, once as the owner and once as the QObject that Guarded
// watches, so engine_ becomes null if the engine is destroyed.
StageSyncSettingsTab::StageSyncSettingsTab(const PanelServices& services, control::StageSyncEngine& engine,
                                           QWidget* parent)
    : SettingsTab(services, parent), engine_(&engine, &engine)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    QVBoxLayout* box = group(column, QStringLiteral("LAN Redundancy & Hot Standby (StageSync)"), 14);

    auto* roleRow = new QHBoxLayout;
    roleRow->addWidget(label(QStringLiteral("Node Redundancy Role:"), TabColor::primary, 16, "600"));
    roleRow->addStretch(1);
    rolePicker_ = new QComboBox;
    rolePicker_->setObjectName(QStringLiteral("syncRole"));
    rolePicker_->setFixedWidth(240);
    // Each item's data holds the role as an int; activated reads it back, and refresh finds the
    // item by it.
    for (SyncRedundancyRole role : model::kAllSyncRedundancyRoles)
        rolePicker_->addItem(rules::roleTitle(role), int(role));
    // activated fires only for user choices, not for setCurrentIndex in refresh, so syncing the
    // picker does not call setRole.
    connect(rolePicker_, &QComboBox::activated, this, [this] {
        if (engine_)
            engine_->setRole(SyncRedundancyRole(rolePicker_->currentData().toInt()));
    });
    roleRow->addWidget(rolePicker_);
    box->addLayout(roleRow);
    box->addWidget(divider());

    standaloneNotice_ = label(QStringLiteral("LAN Redundancy is currently Standalone. Choose Master or Backup to enable "
                                             "hot standby synchronization."),
                              TabColor::secondary, 15);
    standaloneNotice_->setObjectName(QStringLiteral("standaloneNotice"));
    standaloneNotice_->setWordWrap(true);
    standaloneNotice_->setContentsMargins(0, 4, 0, 4);
    box->addWidget(standaloneNotice_);

    linked_ = new QWidget;
    auto* linked = new QVBoxLayout(linked_);
    linked->setContentsMargins(0, 0, 0, 0);
    linked->setSpacing(14);
    auto* settingsRow = new QHBoxLayout;
    settingsRow->setSpacing(12);
    auto* peerColumn = new QVBoxLayout;
    peerColumn->setSpacing(4);
    peerColumn->addWidget(label(QStringLiteral("Peer IP Address:"), TabColor::secondary, 15));
    peerField_ = new QLineEdit;
    peerField_->setObjectName(QStringLiteral("peerAddress"));
    peerField_->setPlaceholderText(QStringLiteral("192.168.1.100"));
    peerField_->setFixedWidth(200);
    // Every keystroke is sent, so the engine receives partial addresses while the user is typing.
    connect(peerField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (engine_)
            engine_->setPeerIPAddress(text);
    });
    peerColumn->addWidget(peerField_);
    settingsRow->addLayout(peerColumn);
    auto* portColumn = new QVBoxLayout;
    portColumn->setSpacing(4);
    portColumn->addWidget(label(QStringLiteral("Sync Port:"), TabColor::secondary, 15));
    // The field reads when readPort returns a value; its outline and tooltip come from the same
    // rules.
    portField_ = new NumberTextField(rules::portExpectation(), [](const QString& t) { return bool(rules::readPort(t)); });
    portField_->setObjectName(QStringLiteral("syncPort"));
    portField_->setPlaceholderText(QStringLiteral("53001"));
    portField_->setFixedWidth(107);
    // seenPort_ records the last engine port copied into the field, so refresh can tell a real
    // port change from a redraw.
    seenPort_ = engine.syncPort();
    portField_->setText(QString::number(seenPort_));
    connect(portField_, &QLineEdit::textEdited, this, &StageSyncSettingsTab::portEdited);
    portColumn->addWidget(portField_);
    settingsRow->addLayout(portColumn);
    settingsRow->addStretch(1);
    takeoverToggle_ = new QCheckBox(QStringLiteral("Auto Takeover on Drop"));
    fencingToggle_ = new QCheckBox(QStringLiteral("Auto-Fence on Collision"));
    // Both checkboxes share one themed style, and refresh decides which of them is visible.
    for (QCheckBox* toggle : {takeoverToggle_, fencingToggle_}) {
        themed(toggle, [this] { return QStringLiteral("color: %1; font-size: 15px;").arg(css(color(TabColor::primary))); });
        settingsRow->addWidget(toggle);
    }
    // clicked comes only from the user, unlike toggled, so refresh's setChecked never writes back
    // to the engine.
    connect(takeoverToggle_, &QCheckBox::clicked, this, [this](bool on) {
        if (engine_)
            engine_->setAutoTakeoverEnabled(on);
    });
    connect(fencingToggle_, &QCheckBox::clicked, this, [this](bool on) {
        if (engine_)
            engine_->setAutoFencingEnabled(on);
    });
    linked->addLayout(settingsRow);
    linked->addWidget(divider());
    auto* secretColumn = new QVBoxLayout;
    secretColumn->setSpacing(4);
    secretColumn->addWidget(label(QStringLiteral("Shared Secret:"), TabColor::secondary, 15));
    secretField_ = new QLineEdit;
    secretField_->setObjectName(QStringLiteral("sharedSecret"));
    secretField_->setEchoMode(QLineEdit::Password);
    secretField_->setPlaceholderText(QStringLiteral("Required on both machines"));
    secretField_->setFixedWidth(347);
    secretField_->setText(engine.sharedSecret());
    // The flag marks typing not yet saved; refresh leaves the field alone while it is set.
    connect(secretField_, &QLineEdit::textEdited, this, [this] { secretTyped_ = true; });
    connect(secretField_, &QLineEdit::returnPressed, this, &StageSyncSettingsTab::commitSecret);
    // The filter catches FocusOut on the secret field, which QLineEdit exposes as no signal.
    secretField_->installEventFilter(this);
    secretColumn->addWidget(secretField_);
    QLabel* secretHelp = label(QStringLiteral("Must match on Master and Backup. Sync will not start without it -- stored "
                                              "in this computer's keyring (Secret Service), not in the show file."),
                               TabColor::secondary, 13);
    secretHelp->setWordWrap(true);
    secretColumn->addWidget(secretHelp);
    linked->addLayout(secretColumn);
    linked->addWidget(divider());
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(12);
    statusDot_ = new QLabel;
    statusDot_->setObjectName(QStringLiteral("peerDot"));
    statusDot_->setFixedSize(10, 10);
    statusRow->addWidget(statusDot_);
    statusText_ = label(QString(), TabColor::primary, 15, "600");
    statusText_->setObjectName(QStringLiteral("peerStatus"));
    statusRow->addWidget(statusText_);
    heartbeat_ = label(QString(), TabColor::secondary, 13);
    heartbeat_->setObjectName(QStringLiteral("heartbeat"));
    statusRow->addWidget(heartbeat_);
    epochBadge_ = new QLabel;
    epochBadge_->setObjectName(QStringLiteral("epochBadge"));
    themed(epochBadge_, [this] {
        return QStringLiteral("color: %1; background: %2; font-size: 13px; font-weight: 600; "
                              "font-family: 'DejaVu Sans Mono'; padding: 2px 6px; border-radius: 4px;")
            .arg(css(color(TabColor::secondary)), css(color(TabColor::panel)));
    });
    statusRow->addWidget(epochBadge_);
    statusRow->addStretch(1);
    takeoverButton_ = new QPushButton(QStringLiteral("Trigger Takeover"));
    takeoverButton_->setObjectName(QStringLiteral("triggerTakeover"));
    takeoverButton_->setAutoDefault(false);
    themed(takeoverButton_, [this] {
        return QStringLiteral("QPushButton { color: white; background: %1; border-radius: 5px; padding: 3px 10px; }")
            .arg(css(color(TabColor::orange)));
    });
    connect(takeoverButton_, &QPushButton::clicked, this, [this] {
        if (engine_)
            engine_->triggerTakeover(true);
    });
    statusRow->addWidget(takeoverButton_);
    linked->addLayout(statusRow);
    box->addWidget(linked_);
    column->addStretch(1);

    // A burst of these signals yields one refresh pass instead of one per signal.
    const auto later = [this] { scheduleRefresh(); };
    for (auto signal : {&control::StageSyncEngine::roleChanged, &control::StageSyncEngine::peerIPAddressChanged,
                        &control::StageSyncEngine::syncPortChanged, &control::StageSyncEngine::sharedSecretChanged,
                        &control::StageSyncEngine::isPeerConnectedChanged,
                        &control::StageSyncEngine::lastHeartbeatTimeChanged,
                        &control::StageSyncEngine::isAutoTakeoverEnabledChanged,
                        &control::StageSyncEngine::isAutoFencingEnabledChanged,
                        &control::StageSyncEngine::currentEpochChanged})
        connect(&engine, signal, this, later);
    // The tab shows the engine's state before it is first painted.
    refreshNow();
}

// Typing still pending when the tab is destroyed is saved rather than lost.
StageSyncSettingsTab::~StageSyncSettingsTab() { commitSecret(); }

void StageSyncSettingsTab::hideEvent(QHideEvent* event)
{
    // The window closed or another tab chosen; a minimised window (the
    // window system's own hiding) only pauses the typing.
    if (!event->spontaneous())
        commitSecret();
    SettingsTab::hideEvent(event);
}

bool StageSyncSettingsTab::eventFilter(QObject* watched, QEvent* event)
{
    // The focus moving on ends the editing; the window losing its activation
    // (another program in front) or a popup menu only pauses it.
    if (watched == secretField_ && event->type() == QEvent::FocusOut) {
        // Only these two focus reasons keep the edit open; tabbing or clicking elsewhere commits
        // it.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            commitSecret();
    }
    return SettingsTab::eventFilter(watched, event);
}

// The flag is cleared before anything else, so each edit commits at most once, even when the
// engine is gone. Retyping the stored secret makes no engine call.
void StageSyncSettingsTab::commitSecret()
{
    if (!secretTyped_)
        return;
    secretTyped_ = false;
    if (engine_ && secretField_->text() != engine_->sharedSecret())
        engine_->setSharedSecret(secretField_->text());
}

// Text that does not read, a missing engine or the current port are ignored; for example, typing
// back the engine's own port sends nothing.
void StageSyncSettingsTab::portEdited(const QString& text)
{
    const auto port = rules::readPort(text);
    if (!port || !engine_ || *port == engine_->syncPort())
        return;
    engine_->setSyncPort(*port);
}

void StageSyncSettingsTab::refresh()
{
    if (!engine_)
        return;
    const SyncRedundancyRole role = engine_->currentRole();
    {
        // The blocker stops the programmatic selection from emitting signals back into the tab.
        const QSignalBlocker block(rolePicker_);
        rolePicker_->setCurrentIndex(rolePicker_->findData(int(role)));
    }
    const bool standalone = role == SyncRedundancyRole::standalone;
    standaloneNotice_->setVisible(standalone);
    linked_->setVisible(!standalone);
    // While the user is typing an address the field is not overwritten; it catches up once focus
    // leaves.
    if (!peerField_->hasFocus() && peerField_->text() != engine_->peerIPAddress())
        peerField_->setText(engine_->peerIPAddress());
    // The field follows the engine's port when that changes, not on every
    // redraw: text being typed that does not read stays as typed.
    if (engine_->syncPort() != seenPort_) {
        // For example, if the user typed "53002" and the engine now reports 53002, the text is
        // left as typed; any other text is replaced with the number.
        seenPort_ = engine_->syncPort();
        if (rules::readPort(portField_->text()) != seenPort_)
            portField_->setText(QString::number(seenPort_));
    }
    // Text being typed stays as typed until its editing ends.
    if (!secretTyped_ && secretField_->text() != engine_->sharedSecret())
        secretField_->setText(engine_->sharedSecret());
    // Takeover applies only to the backup role and fencing only to master; in standalone both are
    // hidden along with the whole linked section.
    takeoverToggle_->setVisible(role == SyncRedundancyRole::backup);
    fencingToggle_->setVisible(role == SyncRedundancyRole::master);
    {
        const QSignalBlocker a(takeoverToggle_);
        takeoverToggle_->setChecked(engine_->isAutoTakeoverEnabled());
        const QSignalBlocker b(fencingToggle_);
        fencingToggle_->setChecked(engine_->isAutoFencingEnabled());
    }
    const bool connected = engine_->isPeerConnected();
    // The link's own state: a link that does not run searches for nothing.
    const bool running = standalone || engine_->isRunning();
    // The dot is green when connected, orange while running and searching, and red when the link
    // is stopped.
    restyle(statusDot_, QStringLiteral("background: %1; border-radius: 5px;")
                            .arg(css(color(connected  ? TabColor::green
                                           : running ? TabColor::orange
                                                     : TabColor::red))));
    // A stopped link's text depends on whether the secret was loaded and whether it is empty,
    // which tells the user why sync has not started.
    statusText_->setText(running ? rules::peerStatusText(connected, role)
                                 : rules::linkNotRunningText(engine_->isSecretLoaded(),
                                                             !engine_->sharedSecret().isEmpty()));
    const QString heartbeat = rules::heartbeatText(engine_->lastHeartbeatTime());
    heartbeat_->setText(heartbeat);
    // The heartbeat label is hidden whenever the rules give no text.
    heartbeat_->setVisible(!heartbeat.isEmpty());
    epochBadge_->setText(QStringLiteral("Epoch %1").arg(engine_->currentEpoch()));
    // The epoch badge is shown only on master and the takeover button only on backup, matching the
    // checkbox split above.
    epochBadge_->setVisible(role == SyncRedundancyRole::master);
    takeoverButton_->setVisible(role == SyncRedundancyRole::backup);
}

}  // namespace tv::ui
