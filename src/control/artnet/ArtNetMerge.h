#pragma once
// Art-Net 4 merging of one node's inbound universes: the first two sources
// (by IP address) of a universe are merged highest-level-first, a third is
// ignored while both are live, and a source silent for 10 s is dropped.
// Without it two desks on one universe would alternate their levels and
// every frame would cross the trigger latch. A universe's state is about
// 1 KB: the node keeps the one it watches (keepOnly), never one per
// universe a sender names. Used on the node's queue only.

#include <QByteArray>
#include <QHash>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <cstdint>

namespace tv::control {

class ArtNetMerge {
public:
    static constexpr double kSourceTimeout = 10.0;  // seconds of silence before a source is dropped
    static constexpr int kMaxSources = 2;           // Art-Net 4 merges two; a third is ignored
    static constexpr int kMaxLevels = 512;          // the merged part of a frame

    // Takes one frame of `universe` from `source` at monotonic `now`.
    // False: the frame is ignored (a third source). True: `merged` holds
    // the levels to deliver: the frame as it came while it is the only live
    // source, else the channel-wise highest of both; at most 512 levels
    // either way (a DMX512 universe has no more, whatever a frame announces).
    bool take(int universe, quint32 source, const char* levels, std::size_t count, double now, QByteArray& merged);
    // Forgets every universe but `universe`.
    void keepOnly(int universe);
    [[nodiscard]] int universeCount() const { return int(universes_.size()); }

    // Ignored frames so far.
    [[nodiscard]] std::uint64_t ignoredFrames() const { return ignored_; }
    void clear() { universes_.clear(); }

private:
    struct Source {
        quint32 address = 0;
        double lastSeen = -1.0;  // < 0: the slot is free
        int length = 0;
        std::array<quint8, kMaxLevels> levels{};
    };
    struct Universe {
        std::array<Source, kMaxSources> sources;
    };

    QHash<int, Universe> universes_;
    std::uint64_t ignored_ = 0;
};

}  // namespace tv::control
