/*
 * Keeps the note, controller and Art-Net mapping lists in memory and persists them in the user
 * defaults. The constructor reads each list once and falls back to built-in defaults when the key
 * is absent or unreadable. Each setter replaces its list on the calling thread and queues a copy
 * into a per-list pending slot; one writer task on a background thread drains the slots, so only
 * the latest waiting copy of a list is written. flush waits for the writer.
 */
#include "control/ControlMappingStore.h"

#include "diagnostics/ErrorManager.h"
#include "platform/TaskThread.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tv::control {

ControlMappingStore::ControlMappingStore(platform::UserDefaults& defaults, diagnostics::ErrorManager& errors)
    : defaults_(defaults), errors_(errors), writer_(std::make_unique<platform::TaskThread>("tv-mappings"))
{
    notes_ = load(kNoteMappingsKey, defaultNoteMappings());
    controllers_ = load(kCCMappingsKey, defaultCCMappings());
    artNet_ = load(kArtNetMappingsKey, std::vector<model::ArtNetDMXMapping>{});
}

ControlMappingStore::~ControlMappingStore()
{
    // The writer runs what was queued before it stops.
    writer_.reset();
}

std::vector<model::MIDINoteMapping> ControlMappingStore::defaultNoteMappings()
{
    std::vector<model::MIDINoteMapping> mappings;
    // Notes 60, 61 and 62 on any channel map to take, stop and blackout; every call makes fresh
    // ids.
    const std::pair<quint8, model::MIDIActionType> notes[] = {
        {60, model::MIDIActionType::take}, {61, model::MIDIActionType::stop}, {62, model::MIDIActionType::blackout}};
    for (const auto& [note, action] : notes)
        mappings.push_back({QUuid::createUuid(), note, model::MIDINoteMapping::kAnyChannel, action, {}});
    return mappings;
}

std::vector<model::MIDICCMapping> ControlMappingStore::defaultCCMappings()
{
    // Controller 7 on any channel drives the master volume, with a fresh id per call.
    return {{QUuid::createUuid(), 7, model::MIDICCMapping::kAnyChannel, model::MIDIActionType::masterVolume, {}}};
}

template <typename Mapping>
std::vector<Mapping> ControlMappingStore::load(const char* key, std::vector<Mapping> fallback)
{
    const QString name = QString::fromLatin1(key);
    // An absent key gives the defaults with no warning.
    if (!defaults_.contains(name))
        return fallback;
    QString failure;
    std::vector<Mapping> mappings;
    if (const auto list = defaults_.listValue(name)) {
        // Decoding stops at the first bad entry, and its index goes into the message: a bad third
        // entry gives the name followed by "[2]: " and the reason.
        for (qsizetype i = 0; i < list->size() && failure.isEmpty(); ++i) {
            auto decoded = Mapping::fromJson(list->at(i));
            if (decoded.ok())
                mappings.push_back(std::move(*decoded));
            else
                failure = QStringLiteral("%1[%2]: %3").arg(name).arg(i).arg(decoded.error());
        }
        if (failure.isEmpty())
            return mappings;
    } else {
        failure = QStringLiteral("%1: not a list").arg(name);
    }
    // Kept whole, whatever its kind, before anything can overwrite it.
    QJsonObject kept;
    // The raw value is copied aside under the name plus ".unreadable" before returning, since the
    // first setter call for this list would replace the original; binary data is kept as Base64.
    if (const auto list = defaults_.listValue(name))
        kept.insert(QStringLiteral("list"), *list);
    else if (const auto record = defaults_.recordValue(name))
        kept.insert(QStringLiteral("record"), *record);
    else if (const auto data = defaults_.dataValue(name))
        kept.insert(QStringLiteral("data"), QString::fromLatin1(data->toBase64()));
    else if (const auto text = defaults_.stringValue(name))
        kept.insert(QStringLiteral("text"), *text);
    const QString asideKey = name + QStringLiteral(".unreadable");
    // When the copy cannot be written, the warning says "nowhere: " with that error in place of
    // the key.
    const auto written = defaults_.setRecord(asideKey, kept);
    errors_.report(QStringLiteral("[ExternalControl] The stored mappings cannot be read (%1); they are kept as '%2' "
                                  "and the defaults apply.")
                       .arg(failure, written ? asideKey : QStringLiteral("nowhere: ") + written.error()),
                   diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general);
    return fallback;
}

template <typename Mapping>
void ControlMappingStore::store(const char* key, const std::vector<Mapping>& mappings)
{
    // Runs on the writer thread; one entry that fails to encode abandons the whole list, and the
    // result of setList is ignored.
    QJsonArray list;
    for (const Mapping& mapping : mappings) {
        auto encoded = mapping.toJson();
        if (!encoded.ok())
            return;  // the stored list stays as it was
        list.push_back(*encoded);
    }
    (void)defaults_.setList(QString::fromLatin1(key), list);
}

void ControlMappingStore::setNoteMappings(std::vector<model::MIDINoteMapping> mappings)
{
    notes_ = std::move(mappings);
    queue(&Pending::notes, notes_);
}

void ControlMappingStore::setCCMappings(std::vector<model::MIDICCMapping> mappings)
{
    controllers_ = std::move(mappings);
    queue(&Pending::controllers, controllers_);
}

void ControlMappingStore::setArtNetMappings(std::vector<model::ArtNetDMXMapping> mappings)
{
    artNet_ = std::move(mappings);
    queue(&Pending::artNet, artNet_);
}

// writeQueued_ stays true from the first queue until the writer finds every slot empty, so only
// the call that sets it starts a task. Three quick setNoteMappings calls before the writer runs
// start one task and write only the last list.
template <typename Mapping>
void ControlMappingStore::queue(std::optional<std::vector<Mapping>> Pending::*slot, const std::vector<Mapping>& mappings)
{
    // The copy is made here: the writer must not read the list the main
    // thread goes on changing. A list still waiting is replaced.
    std::vector<Mapping> copy = mappings;
    bool start = false;
    {
        const std::lock_guard lock(pendingMutex_);
        pending_.*slot = std::move(copy);
        start = !writeQueued_;
        writeQueued_ = true;
    }
    if (start)
        writer_->async([this] { writePending(); });
}

void ControlMappingStore::writePending()
{
    // Loops because setters may fill slots while a batch is stored; the flag is cleared only under
    // the mutex with every slot empty, so any later queue sees it false and starts a new task.
    for (;;) {
        Pending taken;
        {
            const std::lock_guard lock(pendingMutex_);
            if (!pending_.notes && !pending_.controllers && !pending_.artNet) {
                writeQueued_ = false;
                return;
            }
            // The swap leaves every slot empty for the setters while storing runs unlocked.
            std::swap(taken, pending_);
        }
        if (taken.notes)
            store(kNoteMappingsKey, *taken.notes);
        if (taken.controllers)
            store(kCCMappingsKey, *taken.controllers);
        if (taken.artNet)
            store(kArtNetMappingsKey, *taken.artNet);
    }
}

void ControlMappingStore::flush()
{
    // Every change queued a task or joined one not run yet; this runs after it.
    writer_->sync([] {});
}

}  // namespace tv::control
