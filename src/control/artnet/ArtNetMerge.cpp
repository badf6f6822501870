/*
 * Merges the frames of a universe sent by up to two sources. Each universe holds two fixed source
 * slots, each with its last levels. take expires silent slots, claims or reuses a slot for the
 * sender, and builds the merged frame from the live slots. keepOnly bounds the table to one
 * universe.
 */
#include "control/artnet/ArtNetMerge.h"

#include <algorithm>
#include <cstring>

namespace tv::control {

bool ArtNetMerge::take(int universe, quint32 source, const char* levels, std::size_t count, double now,
                       QByteArray& merged)
{
    // operator[] inserts an empty state for a universe it has not seen before.
    Universe& state = universes_[universe];
    Source* own = nullptr;
    Source* free = nullptr;
    for (Source& slot : state.sources) {
        // Expiry is checked against this frame's time before matching. A sender that was silent
        // for more than 10 s therefore comes back through a free slot, and a third sender can take
        // over a stale slot.
        if (slot.lastSeen >= 0.0 && now - slot.lastSeen > kSourceTimeout)
            slot.lastSeen = -1.0;  // silent too long: dropped
        if (slot.lastSeen >= 0.0 && slot.address == source)
            own = &slot;
        else if (slot.lastSeen < 0.0 && !free)
            free = &slot;
    }
    // Example: while A and B are both live, a frame from C finds neither its own slot nor a free
    // one and is counted as ignored. If A has been silent for 10.5 s, C takes A's slot.
    if (!own) {
        if (!free) {
            ++ignored_;
            return false;
        }
        own = free;
        own->address = source;
    }
    own->lastSeen = now;
    own->length = int(std::min<std::size_t>(count, kMaxLevels));
    std::memcpy(own->levels.data(), levels, std::size_t(own->length));

    // With two slots, at most one other slot can be live. Its levels are the ones stored from its
    // last frame.
    const Source* other = nullptr;
    for (const Source& slot : state.sources) {
        if (&slot != own && slot.lastSeen >= 0.0)
            other = &slot;
    }
    if (!other) {
        merged = QByteArray(levels, qsizetype(own->length));
        return true;
    }
    // The shorter frame is padded with zeros. For example, own [10,200,0] and other
    // [50,100,30,40,60] merge to [50,200,30,40,60].
    const int length = std::max(own->length, other->length);
    merged.resize(length);
    auto* out = reinterpret_cast<quint8*>(merged.data());
    for (int c = 0; c < length; ++c) {
        const quint8 a = c < own->length ? own->levels[std::size_t(c)] : 0;
        const quint8 b = c < other->length ? other->levels[std::size_t(c)] : 0;
        out[c] = std::max(a, b);
    }
    return true;
}

void ArtNetMerge::keepOnly(int universe)
{
    // This skips the walk in the usual case, where only the watched universe is held.
    if (universes_.size() == 1 && universes_.contains(universe))
        return;
    for (auto it = universes_.begin(); it != universes_.end();)
        it = it.key() == universe ? std::next(it) : universes_.erase(it);
}

}  // namespace tv::control
