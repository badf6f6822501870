/*
 * Works out a composition's duration from its tracks and keeps one end per track, each paired with
 * a shared copy of the layer list it came from. duration reuses a track's end while its list is
 * still shared with that copy, rescans only the others and then stores the new set. Copies only
 * borrow the source's set through a weak pointer, and all access to the stored and borrowed
 * pointers goes through the mutex.
 */
#include "model/CompositionDurationMemo.h"

#include "model/CompositionTrack.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace tv::model {

namespace {

// The latest out-point of a list's layers that do not loop; none when all loop.
std::optional<double> latestEnd(const SharedVector<Layer>& layers)
{
    // Looping layers are skipped: a list with outs 10 (not looping) and 30 (looping) ends at 10.
    std::optional<double> end;
    for (const Layer& layer : layers) {
        if (!layer.isLooping)
            end = end ? std::max(*end, layer.timelineOut) : layer.timelineOut;
    }
    return end;
}

}  // namespace

struct CompositionDurationMemo::TrackEnds {
    struct Track {
        SharedVector<Layer> layers;  // shares the list the end was taken from
        std::optional<double> end;
    };
    std::vector<Track> tracks;
};

// Copying keeps nothing alive: the copy holds only a weak pointer to the source's set and no set
// of its own.
CompositionDurationMemo::CompositionDurationMemo(const CompositionDurationMemo& other) : borrowed_(other.remembered())
{
}

// A move borrows like a copy and leaves the source's set in place.
CompositionDurationMemo::CompositionDurationMemo(CompositionDurationMemo&& other) noexcept
    : borrowed_(other.remembered())
{
}

CompositionDurationMemo& CompositionDurationMemo::operator=(const CompositionDurationMemo& other)
{
    if (this == &other)
        return *this;
    // Taken before locking this memo, so the locks of the two memos are never held at the same
    // time.
    std::weak_ptr<const TrackEnds> ends = other.remembered();
    const std::lock_guard guard(lock_);
    ends_.reset();
    borrowed_ = std::move(ends);
    return *this;
}

CompositionDurationMemo& CompositionDurationMemo::operator=(CompositionDurationMemo&& other) noexcept
{
    return *this = std::as_const(other);
}

CompositionDurationMemo::~CompositionDurationMemo() = default;

std::shared_ptr<const CompositionDurationMemo::TrackEnds> CompositionDurationMemo::remembered() const
{
    const std::lock_guard guard(lock_);
    return ends_ ? ends_ : borrowed_.lock();
}

double CompositionDurationMemo::duration(const std::vector<CompositionTrack>& tracks) const
{
    const std::shared_ptr<const TrackEnds> old = remembered();
    const bool unchanged = old && old->tracks.size() == tracks.size()
        && std::equal(tracks.begin(), tracks.end(), old->tracks.begin(),
                      [](const CompositionTrack& track, const TrackEnds::Track& memo) {
                          return track.layers.sharesWith(memo.layers);
                      });
    std::shared_ptr<const TrackEnds> ends = old;
    if (!unchanged) {
        // Not make_shared: the copies that borrowed these ends keep only
        // the control block alive once this memo lets them go.
        std::shared_ptr<TrackEnds> fresh(std::make_unique<TrackEnds>());
        fresh->tracks.reserve(tracks.size());
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const SharedVector<Layer>& layers = tracks[i].layers;
            // Reuses the end of a track whose list at the same index is still shared, so an edit
            // to one track rescans only that track.
            if (old && i < old->tracks.size() && layers.sharesWith(old->tracks[i].layers))
                fresh->tracks.push_back(old->tracks[i]);
            else
                fresh->tracks.push_back({layers, latestEnd(layers)});
        }
        ends = fresh;
        // Two reads racing on one memo may both rebuild; the later store replaces the earlier one.
        const std::lock_guard guard(lock_);
        ends_ = std::move(fresh);
        borrowed_.reset();
    }
    std::optional<double> end;
    for (const TrackEnds::Track& track : ends->tracks) {
        if (track.end)
            end = end ? std::max(*end, *track.end) : *track.end;
    }
    // With no tracks, or only looping layers, no end is found and the duration is 0.
    return end.value_or(0.0);
}

}  // namespace tv::model
