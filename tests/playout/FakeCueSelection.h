#pragma once
// The cue-list controller's selection: exactly the cue, loaded as preview.
// Main thread.

#include "model/PlaylistItem.h"
#include "playout/CueSelection.h"

#include <QPointer>
#include <QUuid>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tv::playout {
class PlaylistManager;
}

namespace tv::playout::test {

class FakeCueSelection final : public CueSelection {
public:
    FakeCueSelection();
    ~FakeCueSelection() override;

    void selectItem(const model::PlaylistItem& cue) override;
    std::optional<qsizetype> neighbourItemIndex(int step) override;

    QPointer<PlaylistManager> hub;
    std::vector<QUuid> selected;
};

}  // namespace tv::playout::test
