#pragma once
// The order of cues by cue number: numbered cues first, by RelationalCueNumber;
// then unnumbered cues by their text in natural order (letter case ignored,
// digit runs by value); ties by name in the same natural order, then by the
// upper-case identifier text.
//
// This is not a strict weak ordering: cues numbered "a" and "A" compare
// neither way with each other, yet each may compare differently against a
// third cue, and "1.05" and "1.5" are the same number but fall back to names.
// So it must only drive std::stable_sort (sortCues below) and single
// comparisons; never std::sort, std::set/std::map or any container keyed by
// it. For that reason it is not offered as operator<.
//
// A CueOrdering holds a collator; it may be used from one thread at a time.
// Construct one per sort rather than per comparison.

#include "model/RelationalCueNumber.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <concepts>
#include <numeric>
#include <optional>
#include <vector>

namespace tv::model {

struct PlaylistItem;

// Anything with a cue's three ordering fields.
template <typename C>
concept CueOrderable = requires(const C& c) {
    { c.cueID } -> std::convertible_to<QString>;
    { c.name } -> std::convertible_to<QString>;
    { c.id } -> std::convertible_to<QUuid>;
};

// What the ordering looks at, with the cue number parsed once.
struct CueSortKey {
    QString cueID;
    QString name;
    QString idText;  // upper-case canonical identifier text
    std::optional<RelationalCueNumber> number;

    [[nodiscard]] static CueSortKey of(const QString& cueID, const QString& name, const QUuid& id);
};

class CueOrdering {
public:
    // Natural comparison of the default locale (QLocale()).
    CueOrdering();
    explicit CueOrdering(const QLocale& locale);

    [[nodiscard]] bool lessThan(const CueSortKey& left, const CueSortKey& right) const;

    template <CueOrderable C>
    [[nodiscard]] bool lessThan(const C& left, const C& right) const
    {
        return lessThan(CueSortKey::of(left.cueID, left.name, left.id),
                        CueSortKey::of(right.cueID, right.name, right.id));
    }

    // Stable: cues that compare neither way keep their relative order. Each
    // cue number is parsed once, and the cues are moved once.
    template <CueOrderable C>
    void sort(std::vector<C>& cues) const
    {
        std::vector<CueSortKey> keys;
        keys.reserve(cues.size());
        for (const C& cue : cues)
            keys.push_back(CueSortKey::of(cue.cueID, cue.name, cue.id));
        std::vector<size_t> order(cues.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return lessThan(keys[a], keys[b]); });
        std::vector<C> sorted;
        sorted.reserve(cues.size());
        for (size_t index : order)
            sorted.push_back(std::move(cues[index]));
        cues = std::move(sorted);
    }

private:
    // True when `left` comes first in natural order; the same gives false.
    [[nodiscard]] bool naturalLess(const QString& left, const QString& right) const;

    QCollator collator_;
};

template <CueOrderable C>
void sortCues(std::vector<C>& cues)
{
    CueOrdering().sort(cues);
}

// One comparison of two cues (builds a collator; use sortCues for lists).
[[nodiscard]] bool cueLessThan(const PlaylistItem& left, const PlaylistItem& right);

}  // namespace tv::model
