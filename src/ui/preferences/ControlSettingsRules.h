#pragma once
// The rules of the external-control, stage-sync and watch-folder settings
// tabs: how typed numbers read, the status colours and texts, the readouts
// and the edit of one watch-folder field. Pure; any thread.

#include "model/MIDIActionType.h"
#include "model/SMPTETimecode.h"
#include "model/SyncRedundancyRole.h"
#include "model/WatchfolderConfig.h"
#include "model/WatchfolderStatus.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tv::ui::settings_rules {

// ---- typed numbers: the whole text, digits with at most one leading sign,
// then the field's range; anything else has no number ----
[[nodiscard]] std::optional<quint16> readPort(const QString& text);
// A MIDI note or controller (0...255; 128 and up are kept as typed).
[[nodiscard]] std::optional<quint8> readMIDINumber(const QString& text);
// Any signed 64-bit number (the Art-Net channel field's enablement).
[[nodiscard]] std::optional<qint64> readWholeNumber(const QString& text);
// A channel the Art-Net table takes: 1...512.
[[nodiscard]] std::optional<int> readDMXChannel(const QString& text);
// The Art-Net universe field's number, stored as typed: any whole number
// the receiver can hold (a 32-bit int). Art-Net numbers its universes
// 0...32767 only; universeNote says so for any other.
[[nodiscard]] std::optional<int> readUniverse(const QString& text);
// Empty for a universe Art-Net can carry; otherwise why nothing will arrive.
[[nodiscard]] QString universeNote(qint64 universe);
// What a field of each kind expects, for its tooltip when the text does not read.
[[nodiscard]] QString portExpectation();
[[nodiscard]] QString midiNumberExpectation();
[[nodiscard]] QString dmxChannelExpectation();
[[nodiscard]] QString universeExpectation();
// "oscAllowedSenders": addresses or "address/prefix" ranges, comma-separated,
// blanks around each allowed; none when one entry does not read.
[[nodiscard]] std::optional<QStringList> readAllowedSenders(const QString& text);

// ---- OSC ----
enum class StatusTone { running, stopped, failed };
// Green while running, the secondary colour for exactly "Stopped", else red.
[[nodiscard]] StatusTone oscStatusTone(bool isRunning, const QString& statusDescription);
struct EndpointRow {
    QString address;
    QString description;
    QString groupBefore;  // a header shown above the row; empty for none
};
[[nodiscard]] const std::vector<EndpointRow>& oscEndpointReference();

// ---- MIDI ----
// "Any Ch"/"Any" for -1, else "Ch " and the channel plus one.
[[nodiscard]] QString channelTitle(qint64 channel, bool addRow);
[[nodiscard]] QString actionTitle(model::MIDIActionType action);
struct SourcesLine {
    QString text;
    bool connected = false;  // green; otherwise the secondary colour
};
// Off: MIDI input is disabled; on with only our own virtual input: no
// physical device; otherwise the physical sources in green (our own
// virtual input is no device the operator connected).
[[nodiscard]] SourcesLine midiSourcesLine(bool isEnabled, const QStringList& connectedSourceNames);
[[nodiscard]] QString learnButtonText(bool isNoteTable, bool isLearning);
[[nodiscard]] QString targetText(const QString& targetIdentifier);

// ---- timecode ----
struct Readout {
    QString text;
    bool green = false;  // the text and the border; red otherwise
    QString status;      // red line under the text; empty: none
};
[[nodiscard]] Readout ltcReadout(const std::optional<model::SMPTETimecode>& lastTimecode, bool isRunning,
                                 bool isSignalPresent);
[[nodiscard]] Readout mtcReadout(const QString& lastMTCTimecode, bool isMIDIEnabled);
[[nodiscard]] QString frameRateTitle(model::LTCFrameRate rate);

// ---- Art-Net ----
[[nodiscard]] QString artNetMappingText(model::MIDIActionType action, const QString& targetIdentifier);
[[nodiscard]] QString lastUniverseText(int lastReceivedUniverse);

// ---- stage sync ----
[[nodiscard]] QString roleTitle(model::SyncRedundancyRole role);
[[nodiscard]] QString peerStatusText(bool isPeerConnected, model::SyncRedundancyRole role);
// A master or backup whose link is not running is not searching for its
// peer: why it is not running.
[[nodiscard]] QString linkNotRunningText(bool isSecretLoaded, bool hasSecret);
// "(Last Heartbeat: <time>)" in the locale's short time; empty without one.
[[nodiscard]] QString heartbeatText(const std::optional<QDateTime>& lastHeartbeatTime);

// ---- watch folders ----
// A folder without an entry: monitoring while enabled, else idle.
[[nodiscard]] model::WatchfolderStatus effectiveStatus(const std::optional<model::WatchfolderStatus>& entry,
                                                       bool isEnabled);
[[nodiscard]] QColor watchfolderStatusColor(model::WatchfolderStatus::Kind kind);
[[nodiscard]] QString stabilizationText(double seconds);
// The slider's steps of 0.5 s between 0.5 and 5.0: step 1...10.
[[nodiscard]] int stabilizationStep(double seconds);
[[nodiscard]] double stabilizationSeconds(int step);
[[nodiscard]] QString footerActivityText(const model::WatchfolderConfig& config);
[[nodiscard]] QString importedCuesText(qint64 count);
// The manager's current configuration of `id` with one field changed; none
// when the folder is gone. The card's own copy is never the base: an ingest
// since its last draw has moved the counters and the date.
[[nodiscard]] std::optional<model::WatchfolderConfig> editedFolder(
    const std::vector<model::WatchfolderConfig>& current, const QUuid& id,
    const std::function<void(model::WatchfolderConfig&)>& change);

}  // namespace tv::ui::settings_rules
