/*
 * Helpers behind the control settings tabs: readers that turn field text into checked numbers and
 * sender lists, the expectation lines shown with the fields, and the texts, tones and colours the
 * tabs display for OSC, MIDI, timecode, Art-Net, stage sync and watch folders. Every ranged number
 * reader goes through readSettingsNumber, which relies on parseStrictInteger and then applies an
 * inclusive range, so the readers differ only in their bounds. No function keeps state except
 * oscEndpointReference, which builds its table once on first use.
 */
#include "ui/preferences/ControlSettingsRules.h"

#include "model/StrictInteger.h"
#include "ui/common/ThemeColors.h"

#include <QHostAddress>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tv::ui::settings_rules {

namespace {

// Both bounds are inclusive. Text that fails to parse and numbers outside the bounds both give
// nullopt; for example, "70000" with 0 to 65535 is refused.
std::optional<qint64> readSettingsNumber(const QString& text, qint64 lowest, qint64 highest)
{
    const auto value = model::parseStrictInteger(text);
    if (!value || *value < lowest || *value > highest)
        return std::nullopt;
    // "-5" is refused by the range; "-0" reads as 0.
    return value;
}

// Used only for the offline watch-folder status.
QColor settingsOrange() { return QColor(255, 149, 0); }

// The universes an Art-Net packet can name (15 bits).
constexpr qint64 kLowestUniverse = 0;
// 32767 is 2^15 - 1, the largest universe 15 bits can hold.
constexpr qint64 kHighestUniverse = 32767;

}  // namespace

std::optional<quint16> readPort(const QString& text)
{
    // The range check comes first, so the narrowing cast cannot wrap.
    const auto value = readSettingsNumber(text, 0, 65535);
    return value ? std::optional<quint16>(quint16(*value)) : std::nullopt;
}

std::optional<quint8> readMIDINumber(const QString& text)
{
    const auto value = readSettingsNumber(text, 0, 255);
    return value ? std::optional<quint8>(quint8(*value)) : std::nullopt;
}

// No range at all. The Art-Net tab uses it only to decide whether the add button is enabled.
std::optional<qint64> readWholeNumber(const QString& text) { return model::parseStrictInteger(text); }

std::optional<int> readDMXChannel(const QString& text)
{
    // DMX channels count from 1, so "0" is refused.
    const auto value = readSettingsNumber(text, 1, 512);
    return value ? std::optional<int>(int(*value)) : std::nullopt;
}

std::optional<int> readUniverse(const QString& text)
{
    // The range is the whole int span, so any int is read, including a universe Art-Net cannot
    // carry. For example, "40000" gives 40000, and universeNote explains the problem.
    const auto value = readSettingsNumber(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return value ? std::optional<int>(int(*value)) : std::nullopt;
}

QString universeNote(qint64 universe)
{
    // Inside 0 to 32767 the note is empty, and the Art-Net tab hides its line. For 40000 the text
    // names both bounds and 40000.
    if (universe >= kLowestUniverse && universe <= kHighestUniverse)
        return {};
    return QStringLiteral("Art-Net numbers its universes %1 to %2: universe %3 never arrives, so no DMX is received.")
        .arg(kLowestUniverse)
        .arg(kHighestUniverse)
        .arg(universe);
}

QString portExpectation() { return QStringLiteral("A UDP port: a whole number from 0 to 65535."); }
QString midiNumberExpectation() { return QStringLiteral("A whole number from 0 to 255."); }
QString dmxChannelExpectation() { return QStringLiteral("A DMX channel: a whole number from 1 to 512."); }
QString universeExpectation() { return QStringLiteral("An Art-Net universe: a whole number, from 0 to 32767."); }

std::optional<QStringList> readAllowedSenders(const QString& text)
{
    QStringList ranges;
    const QStringList pieces = text.split(u',');
    for (const QString& piece : pieces) {
        const QString entry = piece.trimmed();
        if (entry.isEmpty()) {
            if (pieces.size() == 1)
                break;  // an empty field admits no extra sender
            return std::nullopt;
        }
        // Four dotted parts: "10.0.5" would read as 10.0.0.5, not the range meant.
        if (entry.section(u'/', 0, 0).count(u'.') != 3)
            return std::nullopt;
        // A bare address counts as a /32. On failure, QHostAddress::parseSubnet gives a null
        // address with a negative length, and the next check catches both.
        const auto subnet = entry.contains(u'/') ? QHostAddress::parseSubnet(entry)
                                                 : std::pair<QHostAddress, int>(QHostAddress(entry), 32);
        if (subnet.first.isNull() || subnet.second < 0 ||
            subnet.first.protocol() != QAbstractSocket::IPv4Protocol)
            return std::nullopt;
        ranges.push_back(entry);
    }
    return ranges;
}

StatusTone oscStatusTone(bool isRunning, const QString& statusDescription)
{
    if (isRunning)
        return StatusTone::running;
    // A running server is always the running tone. When stopped, only the exact description
    // "Stopped" is the stopped tone; any other text counts as failed.
    return statusDescription == QLatin1String("Stopped") ? StatusTone::stopped : StatusTone::failed;
}

const std::vector<EndpointRow>& oscEndpointReference()
{
    // A function-local static, built on the first call and shared after that.
    static const std::vector<EndpointRow> rows = [] {
        const char* const table[][2] = {
            {"/cue/{cueNumber}/go or /start",
             "Cue-list convention: Fire cue by cueID (e.g. 1.5), name, or 1-based index"},
            {"/cue/selected/go or /go", "Cue-list convention: Fire currently selected cue"},
            {"/cue/{cueNumber}/stop or /stop", "Stop target cue or end all playback"},
            {"/tessaro/take", "Fire active/selected cue to program output"},
            {"/tessaro/go/{cueNumber or cueID}", "Fire specific cue by number (1-based) or ID string (e.g. Q1)"},
            {"/tessaro/pause, /resume", "Pause / resume active program playback"},
            {"/tessaro/endall", "Panic: end all active playback"},
            {"/tessaro/stop/selected", "Stop only the currently selected cue"},
            {"/tessaro/blackout, /ftb, /freeze, /mute", "Toggle states (or pass int 0/1 for explicit state)"},
            {"/tessaro/autoplay", "Toggle Auto Play advance (or pass int 0/1)"},
            {"/tessaro/projectoutput", "Open / close the project output windows (or pass int 0/1)"},
            {"/tessaro/pauseresume", "Pause or resume program playback with one command"},
            {"/tessaro/preview/play", "Play / pause the preview player (mirrors the Space bar)"},
            {"/tessaro/preview/pause, /clear, /mute", "Pause, clear, or mute the preview player"},
            {"/tessaro/showlock", "Toggle Show Mode operator lock (Ctrl+L lockout)"},
            {"/tessaro/select/{index or cueID}", "Select item in playlist by 1-based index or ID"},
            {"/tessaro/next, /previous", "Select the next/previous playlist item (does not fire GO)"},
            {"/tessaro/select/first, /last", "Select the first or last cue in the playlist"},
            {"/tessaro/goto/end {seconds}", "Jump program playback to N seconds before the end"},
            {"/tessaro/volume {float 0.0-1.0}", "Set master audio volume level"},
            {"/tessaro/transition/cut or /fade {duration}", "Set active transition style and optional duration"},
            {"/tessaro/cue/mute, /loop {0/1}", "Mute or loop the selected cue (omit the argument to toggle)"},
            {"/tessaro/cue/volume {0.0-1.0}", "Set the selected cue's volume"},
            {"/tessaro/cue/volume/bump {delta}", "Nudge the selected cue's volume by a relative amount"},
            {"/tessaro/cue/rate {0.1-4.0}, /rate/bump, /rate/reset",
             "Set, nudge, or reset the selected cue's playback rate"},
            {"/tessaro/cue/gravity {fit|fill|stretch|custom}", "Set the selected cue's video gravity"},
            {"/tessaro/cue/scale/x/bump, /y/bump {delta}", "Nudge custom scale (switches gravity to custom)"},
            {"/tessaro/cue/scale/reset", "Reset custom scale and return to Fit"},
            {"/tessaro/cue/color {colour name}", "Set the selected cue's colour tag"},
            {"/tessaro/cue/continuemode {0-3}", "0 none, 1 auto-continue, 2 follow up, 3 loop to first"},
            {"/compositor/play, /pause, /stop, /toggle", "Control Stage Compositor timeline playback"},
            {"/compositor/gotostart", "Return the timeline playhead to zero"},
            {"/compositor/nudge {seconds}", "Move the playhead by a relative amount"},
            {"/compositor/marker/add", "Add a marker at the playhead"},
            {"/compositor/zoom/in, /zoom/out", "Zoom the timeline in or out"},
            {"/compositor/snapping, /ripple {0/1}", "Magnetic snapping and ripple edit (omit to toggle)"},
            {"/compositor/fullscreen", "Toggle the compositor canvas window fullscreen"},
            {"/compositor/seek {seconds or timecode}", "Seek Stage Compositor timeline playhead"},
            {"/compositor/cue/next, /compositor/cue/prev", "Jump to next/previous cue marker on timeline"},
            {"/compositor/loop {0/1}", "Set Stage Compositor timeline loop mode"},
            {"/compositor/layer/{name, UUID, index, or selected}/opacity {0.0-1.0}", "Set a layer's opacity"},
            {"/compositor/layer/{id}/x, /y {0.0-1.0}", "Set a layer's canvas position (fractional)"},
            {"/compositor/layer/{id}/width, /height {0.0-1.0}", "Set a layer's canvas size (fractional)"},
            {"/compositor/layer/{id}/rotation {degrees}", "Set a layer's rotation"},
            {"/compositor/layer/{id}/volume {0.0-1.0}", "Set a layer's audio volume"},
            {"/compositor/layer/{id}/mute {0/1}", "Set or toggle a layer's audio mute"},
            {"/compositor/layer/fit, /fill, /center", "Fit, fill, or centre the selected layer on the canvas"},
            {"/compositor/layer/split, /duplicate, /delete",
             "Split at the playhead, duplicate, or delete the selected layer"},
            {"/compositor/layer/loop, /mute {0/1}", "Loop or mute the selected layer (omit to toggle)"},
            {"/compositor/layer/x/bump, /y/bump {delta}", "Nudge the selected layer's position"},
            {"/compositor/layer/width/bump, /height/bump {delta}", "Nudge the selected layer's size"},
            {"/compositor/layer/rotation/bump {degrees}", "Nudge the selected layer's rotation"},
            {"/compositor/layer/opacity/bump, /volume/bump {delta}", "Nudge the selected layer's opacity or volume"},
        };
        std::vector<EndpointRow> out;
        for (const auto& row : table)
            out.push_back({QString::fromUtf8(row[0]), QString::fromUtf8(row[1]), {}});
        // The headings are tied to table positions: row 21 is the first selected-cue row and row
        // 30 the first compositor row. Inserting a row earlier in the table shifts both.
        out[21].groupBefore = QStringLiteral("Selected Cue Properties:");
        out[30].groupBefore = QStringLiteral("Stage Compositor:");
        return out;
    }();
    return rows;
}

QString channelTitle(qint64 channel, bool addRow)
{
    // A negative channel means any channel; the add row uses the longer "Any Ch".
    if (channel < 0)
        return addRow ? QStringLiteral("Any Ch") : QStringLiteral("Any");
    // Stored channels count from 0 and are shown from 1, so 0 reads "Ch 1".
    return QStringLiteral("Ch %1").arg(channel + 1);
}

QString actionTitle(model::MIDIActionType action) { return model::toString(action); }

SourcesLine midiSourcesLine(bool isEnabled, const QStringList& connectedSourceNames)
{
    if (!isEnabled)
        return {QStringLiteral("MIDI Input is disabled."), false};
    // The app's own virtual input is dropped before counting. A list holding only that input
    // reports no physical devices, and the flag stays false.
    QStringList physical = connectedSourceNames;
    physical.removeAll(QStringLiteral("Tessaro Vanta MIDI In (Virtual)"));
    if (physical.isEmpty())
        return {QStringLiteral("No physical MIDI devices connected (Virtual Destination 'Tessaro Vanta MIDI In' active)"),
                false};
    return {QStringLiteral("Connected MIDI Sources: ") + physical.join(QStringLiteral(", ")), true};
}

QString learnButtonText(bool isNoteTable, bool isLearning)
{
    if (isNoteTable)
        return isLearning ? QStringLiteral("Waiting for Note...") : QStringLiteral("Learn Note");
    return isLearning ? QStringLiteral("Waiting for CC...") : QStringLiteral("Learn CC");
}

QString targetText(const QString& targetIdentifier)
{
    return targetIdentifier.isEmpty() ? QStringLiteral("-") : targetIdentifier;
}

Readout ltcReadout(const std::optional<model::SMPTETimecode>& lastTimecode, bool isRunning, bool isSignalPresent)
{
    Readout readout;
    // Each field is padded to two digits, so 1 h 2 min 3 s frame 4 reads "01:02:03:04". With no
    // timecode yet, the dashed placeholder is shown.
    readout.text = lastTimecode ? QString::asprintf("%02d:%02d:%02d:%02d", int(lastTimecode->hours),
                                                    int(lastTimecode->minutes), int(lastTimecode->seconds),
                                                    int(lastTimecode->frames))
                                : QStringLiteral("--:--:--:--");
    // The green flag follows the signal alone. The waiting status appears only when the reader
    // runs without a signal; otherwise the status is empty.
    readout.green = isSignalPresent;
    if (isRunning && !isSignalPresent)
        readout.status = QStringLiteral("Waiting for signal...");
    return readout;
}

Readout mtcReadout(const QString& lastMTCTimecode, bool isMIDIEnabled)
{
    // The dashed placeholder counts as no timecode: it is not green. When MIDI is disabled, that
    // message takes precedence over the waiting one.
    const bool none = lastMTCTimecode == QLatin1String("--:--:--:--");
    Readout readout{lastMTCTimecode, !none, {}};
    if (!isMIDIEnabled)
        readout.status = QStringLiteral("MIDI Input is disabled.");
    else if (none)
        readout.status = QStringLiteral("Waiting for MTC signal...");
    return readout;
}

QString frameRateTitle(model::LTCFrameRate rate)
{
    switch (rate) {
    case model::LTCFrameRate::fps24:
        return QStringLiteral("24 fps");
    case model::LTCFrameRate::fps25:
        return QStringLiteral("25 fps (PAL)");
    case model::LTCFrameRate::fps2997:
        return QStringLiteral("29.97 fps (NTSC)");
    case model::LTCFrameRate::fps30:
        return QStringLiteral("30 fps");
    }
    return {};
}

QString artNetMappingText(model::MIDIActionType action, const QString& targetIdentifier)
{
    // Only goCue includes its target, so target "3" gives "Go Cue 3". Every other action shows
    // just its title.
    if (action == model::MIDIActionType::goCue)
        return QStringLiteral("Go Cue ") + targetIdentifier;
    return actionTitle(action);
}

QString lastUniverseText(int lastReceivedUniverse)
{
    // A negative universe means nothing has been received yet.
    return QStringLiteral("Last Received Universe: ") +
           (lastReceivedUniverse < 0 ? QStringLiteral("None") : QString::number(lastReceivedUniverse));
}

QString roleTitle(model::SyncRedundancyRole role) { return model::toString(role); }

QString peerStatusText(bool isPeerConnected, model::SyncRedundancyRole role)
{
    if (!isPeerConnected)
        return QStringLiteral("Searching for Peer...");
    return role == model::SyncRedundancyRole::master ? QStringLiteral("Peer Connected (Backup Standby Ready)")
                                                     : QStringLiteral("Peer Connected (Tracking Master)");
}

QString linkNotRunningText(bool isSecretLoaded, bool hasSecret)
{
    // Loading is checked before absence, so a secret still being read never shows as missing.
    if (!isSecretLoaded)
        return QStringLiteral("Not Running (Reading the Shared Secret from the Keyring...)");
    if (!hasSecret)
        return QStringLiteral("Not Running (Shared Secret Required)");
    return QStringLiteral("Not Running");
}

QString heartbeatText(const std::optional<QDateTime>& lastHeartbeatTime)
{
    // No heartbeat gives an empty string. Otherwise the local time is shown in the short locale
    // format.
    if (!lastHeartbeatTime)
        return {};
    return QStringLiteral("(Last Heartbeat: ") +
           QLocale().toString(lastHeartbeatTime->toLocalTime().time(), QLocale::ShortFormat) + QStringLiteral(")");
}

model::WatchfolderStatus effectiveStatus(const std::optional<model::WatchfolderStatus>& entry, bool isEnabled)
{
    // A stored status always wins. Without one, an enabled folder shows as monitoring and a
    // disabled folder as idle.
    if (entry)
        return *entry;
    return isEnabled ? model::WatchfolderStatus::monitoring() : model::WatchfolderStatus::idle();
}

QColor watchfolderStatusColor(model::WatchfolderStatus::Kind kind)
{
    using Kind = model::WatchfolderStatus::Kind;
    switch (kind) {
    case Kind::idle:
        return system_color::grey();
    case Kind::monitoring:
        return system_color::green();
    case Kind::scanning:
    // Scanning, stabilising and ingesting share blue.
    case Kind::fileStabilizing:
    case Kind::ingesting:
        return system_color::blue();
    case Kind::offline:
        return settingsOrange();
    case Kind::error:
        return system_color::red();
    }
    return system_color::grey();
}

QString stabilizationText(double seconds) { return QString::asprintf("%.1fs", seconds); }

int stabilizationStep(double seconds)
{
    // Steps are half seconds clamped to 1 to 10, so 0.5 s to 5.0 s. For example, 1.3 s gives
    // round(2.6) = 3, 0 gives 1 and 9 gives 10.
    const int step = int(std::lround(seconds * 2.0));
    return std::clamp(step, 1, 10);
}

// The inverse of stabilizationStep. Out-of-range steps are clamped too, so 0 gives 0.5 s.
double stabilizationSeconds(int step) { return std::clamp(step, 1, 10) * 0.5; }

QString footerActivityText(const model::WatchfolderConfig& config)
{
    if (!config.lastScanned)
        return QStringLiteral("Ready for incoming files");
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // The medium time style: the short one with its seconds.
    if (!timeFormat.contains(u's'))
        timeFormat.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    const QDateTime local = config.lastScanned->toDateTime().toLocalTime();
    return QStringLiteral("Last Ingest Activity: ") + locale.toString(local.date(), QLocale::ShortFormat) +
           QStringLiteral(" ") + locale.toString(local.time(), timeFormat);
}

QString importedCuesText(qint64 count) { return QStringLiteral("Imported Cues: %1").arg(count); }

std::optional<model::WatchfolderConfig> editedFolder(const std::vector<model::WatchfolderConfig>& current,
                                                     const QUuid& id,
                                                     const std::function<void(model::WatchfolderConfig&)>& change)
{
    // Returns an edited copy of the first config with this id; the list itself is never changed.
    // An unknown id gives nullopt and `change` is not called.
    for (const model::WatchfolderConfig& config : current) {
        if (config.id == id) {
            model::WatchfolderConfig edited = config;
            change(edited);
            return edited;
        }
    }
    return std::nullopt;
}

}  // namespace tv::ui::settings_rules
