/*
 * Reads a cue number's text as a whole number and uses those values to choose numbers for new cues
 * and for blank ones. cueNumberValue takes the dotted form's first segment when the text parses as
 * one, else reads the trimmed text through wholeNumber. nextCueNumber builds on it, while
 * missingCueNumbers compares number texts exactly, and assignMissingCueNumbers writes its choice
 * into the list.
 */
#include "project/CueNumbering.h"

#include "model/RelationalCueNumber.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace tv::project {

namespace {

// The one value with no successor: cueNumberValue refuses it, so the + 1 in nextCueNumber cannot
// overflow.
constexpr qint64 kLargest = std::numeric_limits<qint64>::max();

std::optional<qint64> wholeNumber(const QString& text)
{
    bool ok = false;
    // Integers are read first so that values above 2^53 stay exact; a double would round them.
    const qint64 integer = text.toLongLong(&ok);
    if (ok)
        return integer;
    // The decimal fallback takes forms such as "1e3" -> 1000 and "-2.9" -> -2, truncating towards
    // zero.
    const double decimal = text.toDouble(&ok);
    // 2^63 is the first double beyond the range.
    if (!ok || !std::isfinite(decimal) || std::trunc(decimal) >= 9223372036854775808.0
        || std::trunc(decimal) < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(decimal));
}

}  // namespace

std::optional<qint64> cueNumberValue(const QString& cueID)
{
    std::optional<qint64> value;
    if (const auto dotted = model::RelationalCueNumber::parse(cueID); dotted && !dotted->segments().empty()) {
        value = dotted->segments().front();
    } else {
        const QString trimmed = cueID.trimmed();
        if (!trimmed.isEmpty())
            value = wholeNumber(trimmed);
    }
    // "9223372036854775807" parses, yet gives none here.
    if (value == kLargest)
        return std::nullopt;
    return value;
}

QString nextCueNumber(const std::vector<model::PlaylistItem>& items)
{
    std::optional<qint64> largest;
    for (const model::PlaylistItem& item : items) {
        if (const auto value = cueNumberValue(item.cueID); value && (!largest || *value > *largest))
            largest = value;
    }
    // With no numbered cue, three cues give "4"; an empty list gives "1".
    const qint64 next = largest ? *largest + 1 : static_cast<qint64>(items.size()) + 1;
    return QString::number(next);
}

std::vector<std::pair<std::size_t, QString>> missingCueNumbers(const std::vector<model::PlaylistItem>& items)
{
    // Only exact text blocks a number: a cue named "Q1" does not keep "1" from being given.
    QSet<QString> taken;
    for (const model::PlaylistItem& item : items)
        taken.insert(item.cueID);
    std::vector<std::pair<std::size_t, QString>> assigned;
    // The candidate only moves up: for cues "1", "", "3", "" the blanks get "2" and then "4".
    qint64 candidate = 1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].cueID.trimmed().isEmpty())
            continue;
        while (taken.contains(QString::number(candidate)))
            ++candidate;
        const QString number = QString::number(candidate);
        taken.insert(number);
        assigned.emplace_back(i, number);
        ++candidate;
    }
    return assigned;
}

std::vector<std::size_t> assignMissingCueNumbers(std::vector<model::PlaylistItem>& items)
{
    std::vector<std::size_t> positions;
    // The numbers are all chosen on the unchanged list before any is written.
    for (auto& [position, number] : missingCueNumbers(items)) {
        items[position].cueID = std::move(number);
        positions.push_back(position);
    }
    return positions;
}

}  // namespace tv::project
