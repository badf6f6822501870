#pragma once
// CompositionDurationMemo: a composition timeline's duration, remembered
// per track. A track is walked again only when its list of layers is no
// longer the list the memo holds a copy of: every change of a layer list
// (any non-const access, assignment, clear) leaves it with a list of its
// own while the memo shares the old one, so the memo cannot go stale
// through the list's interface. A reference or iterator reached for
// writing before a duration is read and written through after it writes
// into the list the memo shares, as it would into any other copy made in
// between: take it again after the read.
// A copy borrows what its original remembered for as long as the original
// keeps it, and remembers on its own only after a read of its own misses:
// the copies an undo history keeps of every step hold nothing alive.
// Any thread: copies and reads of one memo may run on several threads.

#include <memory>
#include <mutex>
#include <vector>

namespace tv::model {

struct CompositionTrack;

class CompositionDurationMemo {
public:
    CompositionDurationMemo() = default;
    CompositionDurationMemo(const CompositionDurationMemo& other);
    CompositionDurationMemo(CompositionDurationMemo&& other) noexcept;
    CompositionDurationMemo& operator=(const CompositionDurationMemo& other);
    CompositionDurationMemo& operator=(CompositionDurationMemo&& other) noexcept;
    ~CompositionDurationMemo();

    // The latest out-point of the tracks' layers that do not loop; 0 when
    // there is none.
    [[nodiscard]] double duration(const std::vector<CompositionTrack>& tracks) const;

    // Remembered values are no part of a timeline's value.
    friend bool operator==(const CompositionDurationMemo&, const CompositionDurationMemo&) { return true; }

private:
    struct TrackEnds;
    // What this memo remembered, else what it borrowed while that lives.
    [[nodiscard]] std::shared_ptr<const TrackEnds> remembered() const;

    mutable std::mutex lock_;
    mutable std::shared_ptr<const TrackEnds> ends_;   // lock_; taken by a read of this memo
    mutable std::weak_ptr<const TrackEnds> borrowed_;  // lock_; an original's, when copied
};

}  // namespace tv::model
