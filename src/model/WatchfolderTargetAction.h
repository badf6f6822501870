#pragma once
// WatchfolderTargetAction: what a file ingested from a watch folder does to
// the playlist. JSON form: an object with exactly one member named after the
// case ({"appendToPlaylist":{}}, {"addToGroup":{"groupName":"..."}},
// {"replaceMatchingCue":{}}); members of other names are ignored. Plain
// value, any thread.

#include "model/Result.h"

#include <QJsonValue>
#include <QString>

#include <cstddef>
#include <utility>

namespace tv::model {

struct WatchfolderTargetAction {
    enum class Kind {
        appendToPlaylist,
        addToGroup,
        replaceMatchingCue,
    };

    Kind kind = Kind::appendToPlaylist;
    QString groupName;  // the payload of addToGroup; empty for the other cases

    [[nodiscard]] static WatchfolderTargetAction appendToPlaylist() { return {Kind::appendToPlaylist, {}}; }
    [[nodiscard]] static WatchfolderTargetAction addToGroup(QString group)
    {
        return {Kind::addToGroup, std::move(group)};
    }
    [[nodiscard]] static WatchfolderTargetAction replaceMatchingCue() { return {Kind::replaceMatchingCue, {}}; }

    // Same case and, for addToGroup, the same group name.
    friend bool operator==(const WatchfolderTargetAction& a, const WatchfolderTargetAction& b)
    {
        return a.kind == b.kind && (a.kind != Kind::addToGroup || a.groupName == b.groupName);
    }

    [[nodiscard]] static Result<WatchfolderTargetAction> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

[[nodiscard]] size_t qHash(const WatchfolderTargetAction& action, size_t seed = 0) noexcept;

}  // namespace tv::model
