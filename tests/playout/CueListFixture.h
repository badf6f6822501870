#pragma once
// The playlist manager with its own cue-list controller (no fake
// selection), lists of wait cues (no players) and the undo manager's turn
// end pumped by hand. Main thread.

#include "PlayoutFixture.h"

#include "platform/UndoManager.h"
#include "playout/PlaybackController.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutStateMachine.h"

#include <QCoreApplication>
#include <QEvent>

#include <initializer_list>
#include <vector>

namespace tv::playout::test {

class CueListFixture : public PlayoutFixture {
protected:
    CueListFixture() { fakeSelection = false; }

    PlaybackController& controller() { return hub().playbackController(); }
    platform::UndoManager& undo() { return hub().undoManager(); }
    // The end of the current event-loop turn: the turn's undo group closes.
    void endTurn() { QCoreApplication::sendPostedEvents(&undo(), QEvent::MetaCall); }

    // Wait cues named c1...cn and numbered 1...n.
    static std::vector<model::PlaylistItem> waits(int n)
    {
        std::vector<model::PlaylistItem> list;
        for (int i = 1; i <= n; ++i) {
            auto c = cue("", model::MediaType::wait, 5.0);
            c.name = QStringLiteral("c%1").arg(i);
            c.cueID = QString::number(i);
            list.push_back(c);
        }
        return list;
    }

    // Stores the list, previews the given cue (none: clears the preview)
    // and makes the multiple selection exactly those positions.
    void load(const std::vector<model::PlaylistItem>& list, std::optional<size_t> previewed = std::nullopt,
              const std::vector<size_t>& multi = {})
    {
        hub().setItems(list);
        QSet<QUuid> set;
        for (size_t i : multi)
            set.insert(list[i].id);
        hub().setSelectedItemIds(set);
        if (previewed)
            machine().loadCue(list[*previewed]);
        else
            machine().clearPreview();
    }

    const model::PlaylistItem& at(size_t i) { return hub().items().at(i); }
    QSet<QUuid> idsAt(std::initializer_list<size_t> positions)
    {
        QSet<QUuid> set;
        for (size_t i : positions)
            set.insert(hub().items().at(i).id);
        return set;
    }
    std::optional<QString> selectedName() const
    {
        const auto& s = constHub().selectedItem();
        return s ? std::optional<QString>(s->name) : std::nullopt;
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto& c : constHub().items())
            out << c.name;
        return out;
    }
    QStringList selectedNames() const
    {
        QStringList out;
        for (const auto& c : constHub().items()) {
            if (constHub().selectedItemIds().contains(c.id))
                out << c.name;
        }
        return out;
    }

private:
    const PlaylistManager& constHub() const { return const_cast<CueListFixture*>(this)->hub(); }
};

}  // namespace tv::playout::test
