#pragma once
// PlayoutStateMachine: the playout logic beside GO. The preview (the
// selected cue, loaded paused into its own player), the cue finders, the
// preview's advance after GO, auto-follow and END ALL. It keeps almost no
// state of its own: it reads and writes the hub's and the engine's.
//
// Its one published property is isEndingAll, with its change signal.
//
// Made by the playlist manager; holds it weakly and does nothing once it
// is gone. Main thread only; END ALL's clean-up is a scheduled main-thread
// step whose context object cancels it.

#include "model/PlaylistItem.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace tv::playout {

class PlaylistManager;

class PlayoutStateMachine final : public QObject {
    Q_OBJECT

public:
    // Picture and audio fade of END ALL.
    static constexpr double kEndAllAnimationDuration = 1.0;  // seconds
    // Wait between END ALL and its clean-up.
    static constexpr std::chrono::nanoseconds kEndAllCleanupDelay{1'000'000'000};

    explicit PlayoutStateMachine(PlaylistManager& manager);
    ~PlayoutStateMachine() override;

    PlayoutStateMachine(const PlayoutStateMachine&) = delete;
    PlayoutStateMachine& operator=(const PlayoutStateMachine&) = delete;

    [[nodiscard]] bool isEndingAll() const { return isEndingAll_; }
    [[nodiscard]] std::int64_t endAllGeneration() const { return endAllGeneration_; }

    // ---- preview ----
    void loadCue(const model::PlaylistItem& cue);
    void playPreview();
    void pausePreview();
    void clearPreview();

    // ---- finders ----
    [[nodiscard]] std::optional<qsizetype> nextPlayableIndex(qsizetype after) const;
    [[nodiscard]] std::optional<qsizetype> previousPlayableIndex(qsizetype before) const;
    [[nodiscard]] std::optional<qsizetype> groupStartIndex(const std::optional<model::PlaylistItem>& cue) const;

    // ---- after GO, auto-follow ----
    void advanceAfterTake(const model::PlaylistItem& taken);
    void autoFollowNext();
    void autoFollowPrevious();
    void autoFollowFirst(const std::optional<model::PlaylistItem>& finished);
    void autoFollowJump(const QUuid& targetID);

    // ---- END ALL ----
    void endAll();
    void cancelEndAll();

    // ---- show toggles ----
    // Stops `cue` in the preview (which stays loaded) and in either buffer.
    void stopCue(const model::PlaylistItem& cue);
    void toggleFreeze();
    // The program players only; single-output players keep theirs.
    void toggleMute();
    // Ignored while a program plays.
    void togglePreviewMute();
    void toggleBlackout();
    void toggleFadeToBlack();
    void toggleAutoPlay();

Q_SIGNALS:
    // On every assignment of isEndingAll, changed or not; the hub forwards
    // each one.
    void isEndingAllChanged();

private:
    void setIsEndingAll(bool ending);
    enum class Blanking { blackout, fadeToBlack };
    void applyOutputBlanking(Blanking which);
    void fire(qsizetype position);
    void stopOnAir();
    void autoFollowStep(bool forward);
    struct EndAllCapture;
    void finishEndAll(const EndAllCapture& capture);
    void tearDownPreviewPlayer();

    QPointer<PlaylistManager> manager_;
    std::unique_ptr<QObject> endAllTask_;
    std::int64_t endAllGeneration_ = 0;
    bool isEndingAll_ = false;
};

}  // namespace tv::playout
