/*
 * Builds the natural-order collator and applies the cue ordering to parsed sort keys. lessThan
 * tries cue numbers first, then the cue text, then the name, then the identifier text. It drops to
 * the next tier only when the previous tier cannot decide.
 */
#include "model/CueOrdering.h"

#include "model/JsonCoding.h"
#include "model/PlaylistItem.h"

namespace tv::model {

namespace {

QCollator naturalCollator(const QLocale& locale)
{
    // File-browser order: letter case ignored, runs of digits compared by value.
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

}  // namespace

CueSortKey CueSortKey::of(const QString& cueID, const QString& name, const QUuid& id)
{
    return {cueID, name, json::uuidText(id), RelationalCueNumber::parse(cueID)};
}

CueOrdering::CueOrdering() : CueOrdering(QLocale()) {}

CueOrdering::CueOrdering(const QLocale& locale) : collator_(naturalCollator(locale)) {}

bool CueOrdering::naturalLess(const QString& left, const QString& right) const
{
    return collator_.compare(left, right) < 0;
}

bool CueOrdering::lessThan(const CueSortKey& left, const CueSortKey& right) const
{
    const auto& l = left.number;
    const auto& r = right.number;
    if (l && r) {
        // When both numbers have equal segments, this tier decides nothing and the comparison
        // falls through to name and identifier.
        if (l->segments() != r->segments())
            return *l < *r;
    } else if (l) {
        return true;  // numbered cues come before unnumbered ones
    } else if (r) {
        return false;
    } else if ((!left.cueID.isEmpty() || !right.cueID.isEmpty()) && left.cueID != right.cueID) {
        return naturalLess(left.cueID, right.cueID);
    }
    if (left.name != right.name)
        return naturalLess(left.name, right.name);
    return left.idText < right.idText;
}

bool cueLessThan(const PlaylistItem& left, const PlaylistItem& right)
{
    // Builds a fresh collator for this one comparison.
    return CueOrdering().lessThan(left, right);
}

}  // namespace tv::model
