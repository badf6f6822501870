#pragma once
// PlaybackController: the one road by which the operator's selection and
// every edit of the cue list reach the show. It holds no cue data: it reads
// and writes the hub's list and selection, moves the preview through the
// playout state machine and refreshes the engine's cue copies and players
// where an edited cue is loaded. Every edit is a named step in the hub's
// undo manager whose undo goes through the same kind of operation, which
// registers the redo in turn.
//
// Made by the hub (PlaylistManager::playbackController) and holding it
// weakly: with the hub gone every operation does nothing. Main thread only:
// every operation but isItemSelected stops the process when called from
// another thread ("<operation> must be called on MainActor").

#include "model/PlaylistItem.h"
#include "playout/CueSelection.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace tv::playout {

class PlaylistManager;

// The keys held at a row click; a row maps Qt::ControlModifier to command.
struct SelectionModifiers {
    bool command = false;
    bool shift = false;
    [[nodiscard]] static SelectionModifiers fromKeyboard(Qt::KeyboardModifiers modifiers);
};

class PlaybackController final : public QObject, public CueSelection {
    Q_OBJECT

public:
    // A change of one cue in place.
    using Mutation = std::function<void(model::PlaylistItem&)>;

    // Fixed step names, marked for translation; shown through localizedName().
    static constexpr const char* kEditCuePropertiesName = QT_TRANSLATE_NOOP("PlaybackController", "Edit Cue Properties");
    static constexpr const char* kClearPlaylistName = QT_TRANSLATE_NOOP("PlaybackController", "Clear Playlist");
    static constexpr const char* kClearAllCueActionsName =
        QT_TRANSLATE_NOOP("PlaybackController", "Clear All Cue Actions");
    static constexpr const char* kReorderCuesName = QT_TRANSLATE_NOOP("PlaybackController", "Reorder Cues");
    // What callers pass to renumberCues and sortPlaylistByCueNumber.
    static constexpr const char* kRenumberCuesName = "Renumber Cues";
    static constexpr const char* kSortByCueNumberName = "Sort Playlist by Cue Number";
    // A deleted cue's name is cut to this many user-perceived characters.
    static constexpr int kDeleteNameLength = 10;

    explicit PlaybackController(PlaylistManager* manager);
    ~PlaybackController() override;

    PlaybackController(const PlaybackController&) = delete;
    PlaybackController& operator=(const PlaybackController&) = delete;

    // The application's translation of a fixed name.
    [[nodiscard]] static QString localizedName(const char* name);
    // "Batch Edit (n Cues)", translated.
    [[nodiscard]] static QString batchEditName(qint64 count);
    // "Delete Cue 3: Opening Ti..." for one cue at 0-based `index`.
    [[nodiscard]] static QString deleteCueName(qsizetype index, const QString& cueName);

    // ---- selection ----
    // The previewed cue or a member of the multiple selection. Any thread
    // that owns the hub's state, no check.
    [[nodiscard]] bool isItemSelected(const QUuid& id) const;
    void toggleMultiSelect(const model::PlaylistItem& cue);
    void userSelectItem(const model::PlaylistItem& cue, SelectionModifiers modifiers);
    void selectItem(const model::PlaylistItem& cue) override;
    void selectItemAndPlay(const model::PlaylistItem& cue);
    void selectPreviousItem();
    void selectNextItem();
    [[nodiscard]] std::optional<qsizetype> neighbourItemIndex(int step) override;

    // ---- edits ----
    // Replaces the cue with `cue`'s id by `cue` and pushes it where it is loaded.
    void updateItem(const model::PlaylistItem& cue);
    // Applies `mutation` to every selected cue as one step.
    void updateSelectedItems(const Mutation& mutation);
    void deleteItem(const QUuid& id);
    void clearPlaylist();
    void clearAllCueActions();
    void duplicateItem(const model::PlaylistItem& cue);
    void toggleSelectedLinked();
    void toggleSelectedLooping();
    void renumberCues(const QString& name);
    void sortPlaylistByCueNumber(const QString& name);
    void setPlaylistItems(std::vector<model::PlaylistItem> items, const QString& name);

private:
    // The selected copy, the preview and the program buffers where `cue` is loaded.
    void pushEdited(PlaylistManager& manager, const model::PlaylistItem& cue);
    void setNameOutsideReplay(PlaylistManager& manager, const QString& name);

    QPointer<PlaylistManager> manager_;
};

}  // namespace tv::playout
