/*
 * Parses typed cue numbers into integer segments, and compares and hashes them by those segments
 * alone.
 */
#include "model/RelationalCueNumber.h"

#include "model/StrictInteger.h"

#include <QHashFunctions>
#include <QList>

#include <algorithm>

namespace tv::model {

namespace {

bool isDigitOrPoint(QChar c) { return (c >= u'0' && c <= u'9') || c == u'.'; }

}  // namespace

std::optional<RelationalCueNumber> RelationalCueNumber::parse(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    qsizetype start = 0;
    // "Q12.3" skips to "12.3" and yields [12, 3]; "1.a.2" yields [1, 2], because the piece that is
    // not an integer is dropped.
    while (start < trimmed.size() && !isDigitOrPoint(trimmed[start]))
        ++start;
    std::vector<qint64> segments;
    for (const QStringView piece : trimmed.mid(start).split(u'.', Qt::SkipEmptyParts)) {
        if (const auto value = parseStrictInteger(piece))
            segments.push_back(*value);
    }
    if (segments.empty())
        return std::nullopt;
    return RelationalCueNumber(trimmed.toString(), std::move(segments));
}

bool operator<(const RelationalCueNumber& a, const RelationalCueNumber& b)
{
    // 1.5 against 1.10 compares 5 with 10; 1 against 1.0 pads the missing segment with 0 and
    // agrees, so the shorter comes first.
    const size_t length = std::max(a.segments_.size(), b.segments_.size());
    for (size_t i = 0; i < length; ++i) {
        const qint64 left = i < a.segments_.size() ? a.segments_[i] : 0;
        const qint64 right = i < b.segments_.size() ? b.segments_[i] : 0;
        if (left != right)
            return left < right;
    }
    return a.segments_.size() < b.segments_.size();
}

size_t qHash(const RelationalCueNumber& number, size_t seed) noexcept
{
    const auto& segments = number.segments();
    // Only segments feed the hash, matching ==, so "Q1.5" and "1.5" hash alike.
    return qHashRange(segments.begin(), segments.end(), ::qHash(segments.size(), seed));
}

}  // namespace tv::model
