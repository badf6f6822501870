#pragma once
// BufferPlaybackState: where one program buffer is in its life: empty
// (`idle`), running a cue (`playing`), going off air under a timed
// transition (`transitionOut`) or past its cue's end (`ended`). Every state
// but `idle` names the cue by id. Plain value; any thread.

#include <QUuid>

namespace tv::model {

struct BufferPlaybackState {
    enum class Kind { idle, playing, transitionOut, ended };

    Kind kind = Kind::idle;
    QUuid cueID;  // null for idle

    [[nodiscard]] static BufferPlaybackState idle() { return {}; }
    [[nodiscard]] static BufferPlaybackState playing(const QUuid& id) { return {Kind::playing, id}; }
    [[nodiscard]] static BufferPlaybackState transitionOut(const QUuid& id) { return {Kind::transitionOut, id}; }
    [[nodiscard]] static BufferPlaybackState ended(const QUuid& id) { return {Kind::ended, id}; }

    [[nodiscard]] bool isPlaying(const QUuid& id) const { return kind == Kind::playing && cueID == id; }

    friend bool operator==(const BufferPlaybackState&, const BufferPlaybackState&) = default;
};

}  // namespace tv::model
