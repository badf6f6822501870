#pragma once
// PlaylistViewModel: what the cue list draws, taken from the hub once per
// event-loop turn: the displayed rows (a shared copy of the list keeps the
// cues they point at alive), the cues on air and in preview, the selection,
// the lock, auto play, the theme and the jump colours of the whole list.
// `changed` fires once per turn after any of them changed; the program
// playhead is passed on at once and on its own, since it only moves the
// active row's time and bar. Main thread only.

#include "model/AppTheme.h"
#include "model/PlaylistItem.h"
#include "ui/PanelServices.h"
#include "ui/common/CoalescedRefresh.h"
#include "ui/playlist/PlaylistRules.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace tv::ui {

class PlaylistViewModel final : public QObject {
    Q_OBJECT

public:
    // `services` must outlive the view model; its hub is required.
    explicit PlaylistViewModel(const PanelServices& services, QObject* parent = nullptr);
    ~PlaylistViewModel() override;

    [[nodiscard]] const PanelServices& services() const { return services_; }
    [[nodiscard]] playout::PlaylistManager& hub() const { return *services_.hub; }

    // Reads the hub now (the turn's refresh; tests call it directly).
    void refresh();

    [[nodiscard]] const std::vector<model::PlaylistItem>& items() const { return *items_; }
    [[nodiscard]] const std::shared_ptr<const std::vector<model::PlaylistItem>>& sharedItems() const { return items_; }
    [[nodiscard]] const std::vector<playlist_rules::DisplayedItem>& rows() const { return rows_; }
    [[nodiscard]] playlist_rules::RowState stateOf(const model::PlaylistItem& cue) const;
    // The cue's media was looked for and not found.
    [[nodiscard]] bool isMissing(const model::PlaylistItem& cue) const;
    [[nodiscard]] const playlist_rules::JumpColors& jumpColors() const { return jumpColors_; }
    [[nodiscard]] const playlist_rules::JumpIndex& jumpIndex() const { return jumpIndex_; }
    [[nodiscard]] bool isShowModeLocked() const { return locked_; }
    [[nodiscard]] bool isAutoPlay() const { return autoPlay_; }
    [[nodiscard]] bool isLastCue(const QUuid& id) const { return !items_->empty() && items_->back().id == id; }
    [[nodiscard]] qsizetype selectedIdCount() const { return selectedIds_.size(); }
    [[nodiscard]] std::optional<QUuid> activeProgramID() const { return activeID_; }
    [[nodiscard]] model::AppTheme theme() const { return theme_; }
    [[nodiscard]] double brightness() const { return brightness_; }
    [[nodiscard]] double programTime() const;

Q_SIGNALS:
    void changed();
    void programTimeChanged();

private:
    void scheduleRefresh();

    PanelServices services_;
    CoalescedRefresh refreshSoon_{this, [this] {
        refresh();
        Q_EMIT changed();
    }};
    std::shared_ptr<const std::vector<model::PlaylistItem>> items_;
    std::vector<playlist_rules::DisplayedItem> rows_;
    playlist_rules::JumpColors jumpColors_;
    playlist_rules::JumpIndex jumpIndex_;
    std::optional<QUuid> programA_, programB_, activeID_, previewID_;
    QSet<QUuid> selectedIds_;
    bool locked_ = false;
    bool autoPlay_ = false;
    model::AppTheme theme_ = model::AppTheme::darkMode;
    double brightness_ = 0;
};

}  // namespace tv::ui
