#include "project/CueNumbering.h"

#include "model/RelationalCueNumber.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace tv::project {

namespace {

constexpr qint64 kLargest = std::numeric_limits<qint64>::max();

std::optional<qint64> plainNumber(const QString& text)
{
    bool ok = false;
    const qint64 whole = text.toLongLong(&ok, 10);
    if (ok)
        return whole;
    const double decimal = text.toDouble(&ok);
    // 2^63 is the first double past the range; the truncated value must lie
    // strictly inside it.
    if (!ok || !std::isfinite(decimal) || std::fabs(decimal) >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(decimal));
}

}  // namespace

std::optional<qint64> cueNumberValue(const QString& cueID)
{
    std::optional<qint64> value;
    if (const auto relational = model::RelationalCueNumber::parse(cueID))
        value = relational->segments().front();
    else if (const QString trimmed = cueID.trimmed(); !trimmed.isEmpty())
        value = plainNumber(trimmed);
    if (value && *value == kLargest)
        return std::nullopt;
    return value;
}

QString nextCueNumber(const std::vector<model::PlaylistItem>& items)
{
    std::optional<qint64> largest;
    for (const auto& item : items) {
        if (const auto value = cueNumberValue(item.cueID); value && (!largest || *value > *largest))
            largest = value;
    }
    const qint64 next = largest ? *largest + 1 : static_cast<qint64>(items.size()) + 1;
    return QString::number(next);
}

std::vector<size_t> assignMissingCueNumbers(std::vector<model::PlaylistItem>& items)
{
    QSet<QString> used;
    for (const auto& item : items)
        used.insert(item.cueID);
    std::vector<size_t> numbered;
    qint64 candidate = 1;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].cueID.trimmed().isEmpty())
            continue;
        while (used.contains(QString::number(candidate)))
            ++candidate;
        items[i].cueID = QString::number(candidate);
        used.insert(items[i].cueID);
        numbered.push_back(i);
        ++candidate;
    }
    return numbered;
}

}  // namespace tv::project
