/*
 * Builds the OSC tab in three groups: the listener with its port, allowed senders, status and
 * endpoint reference; the profile export; and the status-feedback sender. Each control writes at
 * once to the external-control manager, its OSC server or feedback sender, or the user defaults.
 * refresh pulls the listener's running state and status and the sender's switch and address back
 * into the controls, and leaves the port fields alone. The port texts can be lent by the caller
 * through OSCPortTexts, and the fields copy every change back into them. Export asks
 * chooseExportFile_ for a path, then writes the generated profile through QSaveFile.
 */
#include "ui/preferences/OSCSettingsTab.h"

#include "control/ExternalControlManager.h"
#include "control/artnet/ArtNetInput.h"
#include "control/osc/OSCFeedbackManager.h"
#include "control/osc/OSCServer.h"
#include "control/panel/CompanionProfileGenerator.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "platform/UserDefaults.h"
#include "ui/common/Restyle.h"
#include "ui/preferences/ControlSettingsRules.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace tv::ui {

namespace rules = settings_rules;

namespace {

// The save dialog, not modal, owned by `parent`; the answer comes back once.
void chooseExportFileWithDialog(QWidget* parent, std::function<void(const QString&)> done)
{
    auto* dialog = new QFileDialog(parent, QStringLiteral("Export Bitfocus Companion Profile"));
    // The dialog frees itself once it closes, so neither this function nor the parent has to
    // delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("Companion profile (*.companionconfig *.json)"));
    dialog->selectFile(QString::fromLatin1(OSCSettingsTab::kExportFileName));
    dialog->setWindowModality(Qt::NonModal);
    // The handler's context is the dialog itself, so the connection dies with it. A rejected
    // dialog or an empty selection yields an empty string, which exportCompanionProfile treats as
    // a cancel.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList files = dialog->selectedFiles();
        done(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
    });
    // open() returns at once. The answer arrives later through finished.
    dialog->open();
}

}  // namespace

// Fills the texts from the manager's current ports, in the same form that fillPortTexts uses.
void fillOSCPortTexts(OSCPortTexts& texts, control::ExternalControlManager& manager)
{
    texts.port = QString::number(manager.oscServer().port());
    texts.feedbackPort = QString::number(manager.oscFeedbackManager().targetPort());
}

OSCSettingsTab::OSCSettingsTab(const PanelServices& services, control::ExternalControlManager& manager,
                               OSCPortTexts* texts, QWidget* parent)
    : SettingsTab(services, parent), manager_(&manager, &manager), chooseExportFile_(chooseExportFileWithDialog),
      lentTexts_(texts)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    // ---- the listener ----
    QVBoxLayout* server = group(column, QStringLiteral("OSC Server Configuration (Input Commands)"), 12);
    auto* serverRow = new QHBoxLayout;
    serverToggle_ = new QCheckBox(QStringLiteral("Enable OSC Server (UDP Listener)"));
    themed(serverToggle_, [this] { return QStringLiteral("color: %1; font-size: 16px; font-weight: 600;").arg(css(color(TabColor::primary))); });
    connect(serverToggle_, &QCheckBox::clicked, this, [this](bool on) {
        if (manager_)
            manager_->setOSCEnabled(on);
        scheduleRefresh();  // the box shows the listener, not the click
    });
    serverRow->addWidget(serverToggle_);
    serverRow->addStretch(1);
    serverRow->setSpacing(6);
    serverRow->addWidget(label(QStringLiteral("Listening Port:"), TabColor::secondary, 15));
    portField_ = new NumberTextField(rules::portExpectation(), [](const QString& t) { return bool(rules::readPort(t)); });
    portField_->setPlaceholderText(QStringLiteral("53000"));
    portField_->setFixedWidth(70);
    portField_->setObjectName(QStringLiteral("oscPort"));
    serverRow->addWidget(portField_);
    auto* applyPortButton = new QPushButton(QStringLiteral("Apply Port"));
    applyPortButton->setAutoDefault(false);
    connect(applyPortButton, &QPushButton::clicked, this, &OSCSettingsTab::applyPort);
    serverRow->addWidget(applyPortButton);
    server->addLayout(serverRow);

    auto* sendersRow = new QHBoxLayout;
    sendersRow->setSpacing(6);
    sendersRow->addWidget(label(QStringLiteral("Allowed Senders:"), TabColor::secondary, 15));
    allowedSenders_ = new QLineEdit;
    allowedSenders_->setObjectName(QStringLiteral("allowedSenders"));
    allowedSenders_->setPlaceholderText(QStringLiteral("e.g. 10.0.5.20, 10.0.6.0/24"));
    allowedSenders_->setToolTip(QStringLiteral(
        "Senders outside this computer's own networks that may send commands: addresses or CIDR ranges, comma-separated."));
    // Loaded once from the defaults service, or the standard defaults when none is set, and joined
    // with commas. With no stored list the field stays empty.
    if (const auto stored = (services_.defaults ? *services_.defaults : platform::UserDefaults::standard())
                                .listValue(QString::fromLatin1(control::OSCServer::kAllowedSendersKey))) {
        QStringList texts;
        for (const QJsonValue& value : *stored)
            texts.push_back(value.toString());
        allowedSenders_->setText(texts.join(QStringLiteral(", ")));
    }
    // Only editingFinished stores the ranges. Typing only updates the outline.
    connect(allowedSenders_, &QLineEdit::editingFinished, this, &OSCSettingsTab::commitAllowedSenders);
    // Unreadable text gets a red outline and an invalidInput property. Readable text clears the
    // style sheet again.
    connect(allowedSenders_, &QLineEdit::textEdited, this, [this] {
        const bool bad = !rules::readAllowedSenders(allowedSenders_->text());
        restyle(allowedSenders_, bad ? QStringLiteral("QLineEdit { border: 2px solid rgb(255,59,48); border-radius: 3px; }") : QString());
        allowedSenders_->setProperty("invalidInput", bad);
    });
    sendersRow->addWidget(allowedSenders_, 1);
    server->addLayout(sendersRow);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    statusDot_ = new QLabel;
    statusDot_->setFixedSize(8, 8);
    statusDot_->setObjectName(QStringLiteral("oscStatusDot"));
    statusText_ = label(QString(), TabColor::secondary, 13);
    statusText_->setObjectName(QStringLiteral("oscStatusText"));
    statusRow->addWidget(statusDot_);
    statusRow->addWidget(statusText_, 1);
    server->addLayout(statusRow);
    server->addWidget(divider());
    server->addWidget(label(QStringLiteral("Available Endpoints:"), TabColor::secondary, 13, "bold"));
    // One row per entry (a box layout gives a wrapped address its height).
    auto* endpoints = new QVBoxLayout;
    endpoints->setSpacing(6);
    // An entry with a group title gets a bold header above it.
    for (const rules::EndpointRow& entry : rules::oscEndpointReference()) {
        if (!entry.groupBefore.isEmpty()) {
            QLabel* header = label(entry.groupBefore, TabColor::secondary, 13, "bold");
            header->setContentsMargins(0, 4, 0, 0);
            endpoints->addWidget(header);
        }
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        QLabel* address = label(entry.address, TabColor::blue, 13, "bold", true);
        address->setFixedWidth(300);
        address->setWordWrap(true);
        address->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        address->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The wrapped height, asked for once: the column is fixed.
        address->ensurePolished();
        address->setMinimumHeight(address->heightForWidth(300));
        QLabel* description = label(entry.description, TabColor::primary, 13);
        description->setWordWrap(true);
        description->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        line->addWidget(address, 0, Qt::AlignTop);
        line->addWidget(description, 1, Qt::AlignTop);
        endpoints->addLayout(line);
    }
    server->addLayout(endpoints);

    // ---- the profile export ----
    QVBoxLayout* companion = group(column, QStringLiteral("Bitfocus Companion & Stream Deck Integration"), 10);
    QLabel* blurb = label(QStringLiteral("Export a turnkey Bitfocus Companion (3.x) configuration with pre-mapped Elgato "
                                         "Stream Deck buttons for Take/GO, Pause, Freeze, Blackout, Show Lock, and live "
                                         "playout countdown timers."),
                          TabColor::secondary, 14);
    blurb->setWordWrap(true);
    companion->addWidget(blurb);
    auto* exportRow = new QHBoxLayout;
    auto* exportButton = new QPushButton(QStringLiteral("Export Companion Profile (.companionconfig)..."));
    exportButton->setAutoDefault(false);
    exportButton->setObjectName(QStringLiteral("exportProfile"));
    themed(exportButton, [this] {
        return QStringLiteral("QPushButton { background: %1; color: white; font-size: 15px; font-weight: 600; "
                              "border-radius: 5px; padding: 4px 10px; }")
            .arg(css(color(TabColor::purple)));
    });
    connect(exportButton, &QPushButton::clicked, this, &OSCSettingsTab::showCompanionExportPanel);
    exportRow->addWidget(exportButton);
    exportRow->addStretch(1);
    companion->addLayout(exportRow);

    // ---- the status feedback ----
    QVBoxLayout* feedback = group(column, QStringLiteral("OSC State Feedback (Console / Companion Output)"), 12);
    feedbackToggle_ = new QCheckBox(QStringLiteral("Send OSC Status Feedback (Current Cue, Time Remaining, Toggles)"));
    themed(feedbackToggle_, [this] { return QStringLiteral("color: %1; font-size: 16px; font-weight: 600;").arg(css(color(TabColor::primary))); });
    // The switch goes straight to the sender. refresh later sets the box from sender.isEnabled().
    connect(feedbackToggle_, &QCheckBox::clicked, this, [this](bool on) {
        if (manager_)
            manager_->oscFeedbackManager().setIsEnabled(on);
    });
    feedback->addWidget(feedbackToggle_);
    auto* targetRow = new QHBoxLayout;
    targetRow->setSpacing(6);
    targetRow->addWidget(label(QStringLiteral("Target Console IP:"), TabColor::secondary, 15));
    feedbackIP_ = new QLineEdit;
    feedbackIP_->setObjectName(QStringLiteral("feedbackIP"));
    feedbackIP_->setPlaceholderText(QStringLiteral("127.0.0.1"));
    feedbackIP_->setFixedWidth(130);
    // Every keystroke sets the sender's target address, without validation here.
    connect(feedbackIP_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (manager_)
            manager_->oscFeedbackManager().setTargetIP(text);
    });
    targetRow->addWidget(feedbackIP_);
    targetRow->addSpacing(12);
    targetRow->addWidget(label(QStringLiteral("Target UDP Port:"), TabColor::secondary, 15));
    feedbackPortField_ =
        new NumberTextField(rules::portExpectation(), [](const QString& t) { return bool(rules::readPort(t)); });
    feedbackPortField_->setObjectName(QStringLiteral("feedbackPort"));
    feedbackPortField_->setPlaceholderText(QStringLiteral("53001"));
    feedbackPortField_->setFixedWidth(70);
    targetRow->addWidget(feedbackPortField_);
    auto* applyFeedback = new QPushButton(QStringLiteral("Apply"));
    applyFeedback->setAutoDefault(false);
    connect(applyFeedback, &QPushButton::clicked, this, &OSCSettingsTab::applyFeedbackPort);
    targetRow->addWidget(applyFeedback);
    targetRow->addStretch(1);
    feedback->addLayout(targetRow);
    QLabel* sends = label(QStringLiteral("Sends realtime state updates to <code>/tessaro/status/currentCueName</code>, "
                                         "<code>/nextCueName</code>, <code>/previousCueName</code>, "
                                         "<code>/timeRemaining</code>, <code>/isPlaying</code>, <code>/isPaused</code>, "
                                         "<code>/compositor/*</code>, <code>/blackout</code>, <code>/volume</code>, etc."),
                          TabColor::secondary, 13);
    sends->setTextFormat(Qt::RichText);
    sends->setWordWrap(true);
    feedback->addWidget(sends);
    column->addStretch(1);

    connect(&manager, &control::ExternalControlManager::changed, this, [this] { scheduleRefresh(); });
    // With lent texts, the fields start from them and copy every change back, so typed ports
    // outlive this tab. The texts must stay alive as long as the tab does. filled_ is set so
    // showEvent does not overwrite them from the manager.
    if (lentTexts_) {
        portField_->setText(lentTexts_->port);
        feedbackPortField_->setText(lentTexts_->feedbackPort);
        filled_ = true;
        connect(portField_, &QLineEdit::textChanged, this, [this](const QString& t) { lentTexts_->port = t; });
        connect(feedbackPortField_, &QLineEdit::textChanged, this,
                [this](const QString& t) { lentTexts_->feedbackPort = t; });
    } else {
        // If the manager is already gone, filled_ stays false and showEvent tries again.
        fillPortTexts();
    }
    refreshNow();
}

void OSCSettingsTab::showEvent(QShowEvent* event)
{
    SettingsTab::showEvent(event);
    // Filling waits for a show only when it could not happen earlier. Once filled, the fields are
    // never overwritten from the manager, so typed text survives hiding and showing the tab.
    if (!filled_)
        fillPortTexts();
}

void OSCSettingsTab::fillPortTexts()
{
    if (!manager_)
        return;
    // Overwrites whatever the fields hold. The constructor and showEvent call this only while
    // filled_ is false.
    portField_->setText(QString::number(manager_->oscServer().port()));
    feedbackPortField_->setText(QString::number(manager_->oscFeedbackManager().targetPort()));
    filled_ = true;
}

void OSCSettingsTab::refresh()
{
    if (!manager_)
        return;
    control::OSCServer& server = manager_->oscServer();
    {
        const QSignalBlocker block(serverToggle_);
        // The box follows whether the server is running, not just whether it was switched on.
        serverToggle_->setChecked(server.isRunning());
    }
    QColor dot;
    // The dot colour comes from the running flag and the status text together: green for running,
    // grey for stopped, red for failed.
    switch (rules::oscStatusTone(server.isRunning(), server.statusDescription())) {
    case rules::StatusTone::running:
        dot = color(TabColor::green);
        break;
    case rules::StatusTone::stopped:
        dot = color(TabColor::secondary);
        break;
    case rules::StatusTone::failed:
        dot = color(TabColor::red);
        break;
    }
    restyle(statusDot_, QStringLiteral("background: %1; border-radius: 4px;").arg(css(dot)));
    statusText_->setText(server.statusDescription());
    control::OSCFeedbackManager& sender = manager_->oscFeedbackManager();
    {
        const QSignalBlocker block(feedbackToggle_);
        feedbackToggle_->setChecked(sender.isEnabled());
    }
    // The address is not overwritten while its field has focus, so refresh does not fight with
    // typing.
    if (!feedbackIP_->hasFocus() && feedbackIP_->text() != sender.targetIP())
        feedbackIP_->setText(sender.targetIP());
}

void OSCSettingsTab::applyPort()
{
    const auto port = rules::readPort(portField_->text());
    // Unreadable text, or a gone manager, only marks the field and stores nothing.
    if (!port || !manager_) {
        portField_->markAttempt();
        return;
    }
    platform::UserDefaults& defaults = services_.defaults ? *services_.defaults : platform::UserDefaults::standard();
    (void)defaults.setInteger(QString::fromLatin1(control::ExternalControlManager::kOSCServerPortKey), *port);
    control::OSCServer& server = manager_->oscServer();
    // Applying a port also switches the listener on. setPort comes before start so the restart
    // binds the new port, and the reconnect attempt is reset to 0.
    server.setUserDesiredRunning(true);
    server.setPort(*port);
    server.setReconnectAttempt(0);
    server.start();
}

void OSCSettingsTab::applyFeedbackPort()
{
    const auto port = rules::readPort(feedbackPortField_->text());
    if (!port || !manager_) {
        feedbackPortField_->markAttempt();
        return;
    }
    // Only the target port changes; the sender's enable switch and address stay as they are.
    manager_->oscFeedbackManager().setTargetPort(*port);
}

void OSCSettingsTab::commitAllowedSenders()
{
    const auto ranges = rules::readAllowedSenders(allowedSenders_->text());
    // Unreadable ranges store nothing, and the red outline from textEdited stays.
    if (!ranges || !manager_)
        return;  // the outline stays; nothing is stored
    platform::UserDefaults& defaults = services_.defaults ? *services_.defaults : platform::UserDefaults::standard();
    const QString key = QString::fromLatin1(control::OSCServer::kAllowedSendersKey);
    const QJsonArray list = QJsonArray::fromStringList(*ranges);
    // An unchanged list returns here, so losing focus without an edit does not restart the
    // listeners.
    if (defaults.listValue(key) == list)
        return;
    (void)defaults.setList(key, list);
    // The listeners read the ranges when they start: a running one starts
    // again so the change holds now, not at the next launch.
    if (manager_->oscServer().isRunning())
        manager_->oscServer().start();
    // The Art-Net listener is restarted only when the manager's artNet() really is an ArtNetInput
    // and its server is running.
    if (auto* artNet = dynamic_cast<control::ArtNetInput*>(manager_->artNet()); artNet && artNet->server().isRunning())
        artNet->server().start();
}

void OSCSettingsTab::showCompanionExportPanel()
{
    // The QPointer turns the answer into a no-op if the tab is destroyed while the dialog is still
    // open.
    QPointer<OSCSettingsTab> self(this);
    chooseExportFile_(window(), [self](const QString& path) {
        if (self)
            self->exportCompanionProfile(path);
    });
}

void OSCSettingsTab::exportCompanionProfile(const QString& path)
{
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // The profile uses the port texts as typed, even if not applied. Unreadable text falls back to
    // each side's default port, and the host is always 127.0.0.1.
    const quint16 oscPort = rules::readPort(portField_->text()).value_or(control::OSCServer::kDefaultPort);
    const quint16 feedbackPort =
        rules::readPort(feedbackPortField_->text()).value_or(control::OSCFeedbackManager::kDefaultPort);
    const QByteArray data =
        control::CompanionProfileGenerator::profileJSONData(QStringLiteral("127.0.0.1"), oscPort, feedbackPort);
    QString failure;
    if (data.isEmpty()) {
        failure = QStringLiteral("Failed to serialize profile JSON");
    } else {
        // QSaveFile writes to a temporary file, and commit replaces the target only when
        // everything succeeded, so a failed export leaves any earlier file as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            failure = file.errorString();
    }
    // A successful export returns without any message. A failure is logged and then reported as a
    // warning through the error manager.
    if (failure.isEmpty())
        return;
    qCCritical(diagnostics::AppLogger::externalControl()).noquote()
        << QStringLiteral("Failed to export companion profile: %1").arg(failure);
    diagnostics::ErrorManager& errors = services_.errors ? *services_.errors : diagnostics::ErrorManager::shared();
    errors.log(diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general,
               QStringLiteral("Profile Not Exported"),
               QStringLiteral("The Companion profile could not be written to %1: %2").arg(path, failure));
}

}  // namespace tv::ui
