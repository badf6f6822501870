#pragma once
// Recording fakes for adding cues: the hub as the cue adder sees it (with a
// real undo manager) and the program buffers a panel pauses. Main thread.

#include "model/PlaylistItem.h"
#include "platform/UndoManager.h"
#include "project/CueAdder.h"
#include "project/ProgramResume.h"

#include <QObject>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tv::test {

class RecordingCueAddHost : public project::CueAddHost {
public:
    std::vector<model::PlaylistItem> items() const override { return list; }
    void setItems(std::vector<model::PlaylistItem> items) override
    {
        list = std::move(items);
        ++listWrites;
    }
    std::optional<QUuid> selectedItemID() const override { return selected; }
    void selectItem(const QUuid& id) override
    {
        selected = id;
        previewLoads.push_back(id);
    }
    bool isShowModeLocked() const override { return showModeLocked; }
    // As the hub's removal: takes the cues out and registers putting them back.
    void removeItems(const std::vector<QUuid>& ids, const QString& name) override
    {
        if (!undo.isUndoing() && !undo.isRedoing())
            undo.setActionName(name);
        std::vector<std::pair<std::size_t, model::PlaylistItem>> removed;
        for (std::size_t i = list.size(); i-- > 0;) {
            if (std::find(ids.begin(), ids.end(), list[i].id) != ids.end()) {
                removed.emplace_back(i, list[i]);
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        undo.registerUndo(&target, [this, removed, ids, name] {
            for (auto it = removed.rbegin(); it != removed.rend(); ++it)
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(it->first), it->second);
            undo.registerUndo(&target, [this, ids, name] { removeItems(ids, name); });
        });
    }
    platform::UndoManager& undoManager() override { return undo; }
    QObject* undoTarget() override { return &target; }
    project::NewCueDefaults newCueDefaults() const override { return defaults; }
    std::optional<QByteArray> makeBookmark(const QUrl& url) override
    {
        if (refuseBookmarks)
            return std::nullopt;
        return url.toString().toUtf8();
    }
    void reportBookmarkFailure(const QUrl& url) override { bookmarkFailures.push_back(url); }
    void loadCueMetadata(const model::PlaylistItem& item) override { metadataLoads.push_back(item.id); }

    QObject target;
    platform::UndoManager undo;
    std::vector<model::PlaylistItem> list;
    std::optional<QUuid> selected;
    std::vector<QUuid> previewLoads;
    std::vector<QUuid> metadataLoads;
    std::vector<QUrl> bookmarkFailures;
    project::NewCueDefaults defaults{0.5, 1.5, true, QStringLiteral("fill")};
    bool showModeLocked = false;
    bool refuseBookmarks = false;
    int listWrites = 0;
};

class FakeProgramTransport : public project::ProgramTransport {
public:
    using Buffer = project::ProgramTransport::Buffer;
    struct Slot {
        std::optional<std::uintptr_t> player;
        double rate = 0.0;
        double speed = 1.0;
    };
    std::optional<std::uintptr_t> playerIdentity(Buffer b) const override { return slot(b).player; }
    double playerRate(Buffer b) const override { return slot(b).player ? slot(b).rate : 0.0; }
    double cuePlaybackSpeed(Buffer b) const override { return slot(b).speed; }
    std::uint64_t transportCommandCount() const override { return commands; }
    bool isFrozen() const override { return frozen; }
    void setPlayerRate(Buffer b, double rate) override
    {
        buffers[index(b)].rate = rate;
        rateChanges.push_back({b, rate});
    }

    static std::size_t index(Buffer b) { return b == Buffer::a ? 0 : 1; }
    const Slot& slot(Buffer b) const { return buffers[index(b)]; }
    Slot& slot(Buffer b) { return buffers[index(b)]; }

    std::array<Slot, 2> buffers;
    std::uint64_t commands = 0;
    bool frozen = false;
    std::vector<std::pair<Buffer, double>> rateChanges;
};

}  // namespace tv::test
