/*
 * Codes WatchfolderTargetAction as a JSON object with one member whose key names the case. A
 * single table of kind-to-key pairs serves both reading and writing. fromJson counts which known
 * keys are present, requires an object payload under the one match, and reads groupName only for
 * addToGroup. The hash skips groupName for the other kinds, just as operator== does.
 */
#include "model/WatchfolderTargetAction.h"

#include "model/JsonCoding.h"

#include <QHashFunctions>
#include <QJsonObject>

namespace tv::model {

namespace {

constexpr QLatin1StringView kAppendToPlaylist("appendToPlaylist");
constexpr QLatin1StringView kAddToGroup("addToGroup");
constexpr QLatin1StringView kReplaceMatchingCue("replaceMatchingCue");
constexpr QLatin1StringView kGroupName("groupName");

// Pairs a kind with its JSON key, so that both directions search the same table.
struct CaseKey {
    WatchfolderTargetAction::Kind kind;
    QLatin1StringView key;
};

constexpr CaseKey kCaseKeys[] = {
    {WatchfolderTargetAction::Kind::appendToPlaylist, kAppendToPlaylist},
    {WatchfolderTargetAction::Kind::addToGroup, kAddToGroup},
    {WatchfolderTargetAction::Kind::replaceMatchingCue, kReplaceMatchingCue},
};

}  // namespace

Result<WatchfolderTargetAction> WatchfolderTargetAction::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    const CaseKey* found = nullptr;
    // Every match is counted rather than stopping at the first, so a value carrying two case keys
    // is refused.
    int counted = 0;
    for (const auto& entry : kCaseKeys) {
        if (object->contains(entry.key)) {
            found = &entry;
            ++counted;
        }
    }
    // Both {} and an object holding appendToPlaylist and addToGroup together fail here. Unknown
    // extra keys are never counted.
    if (counted != 1)
        return fail(QStringLiteral("Invalid number of keys found, expected one."));

    // The payload must be an object even for cases without fields; a failure is reported under the
    // case key.
    auto payload = json::expectObject(object->value(found->key));
    if (!payload)
        return payload.failure().under(QString(found->key));
    // Members inside the payload of a field-less case are not read.
    if (found->kind != Kind::addToGroup)
        return WatchfolderTargetAction{found->kind, {}};
    json::ObjectReader reader(*payload);
    QString group = reader.required<QString>(kGroupName);
    if (!reader.ok())
        return reader.failure().under(QString(kAddToGroup));
    return addToGroup(std::move(group));
}

Result<QJsonValue> WatchfolderTargetAction::toJson() const
{
    QJsonObject payload;
    // groupName is written only for addToGroup, so a name set on another case is dropped.
    if (kind == Kind::addToGroup)
        payload.insert(kGroupName, groupName);
    for (const auto& entry : kCaseKeys) {
        if (entry.kind == kind)
            return QJsonValue(QJsonObject{{entry.key, payload}});
    }
    // Reached only when kind is none of the table's three enumerators.
    return fail(QStringLiteral("unknown watch-folder target action"));
}

size_t qHash(const WatchfolderTargetAction& action, size_t seed) noexcept
{
    seed = qHashMulti(seed, static_cast<int>(action.kind));
    if (action.kind == WatchfolderTargetAction::Kind::addToGroup)
        seed = qHash(action.groupName, seed);
    return seed;
}

}  // namespace tv::model
