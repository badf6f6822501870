/*
 * Converts between seconds and the time field's text. formatTime writes minutes, seconds and one
 * tenth digit, adding hours from one hour on. parseTime reads up to three colon-separated pieces,
 * and plainNumber checks each against a strict decimal pattern before Qt converts it. None of it
 * holds state or needs an order of calls.
 */
#include "ui/common/TimeFieldRules.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <limits>

namespace tv::ui::time_field {

namespace {

// The C conversion's grammar without its words and hex forms.
std::optional<double> plainNumber(const QString& piece)
{
    static const QRegularExpression kNumber(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!kNumber.match(piece).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = piece.toDouble(&ok);  // C locale
    // A value that comes back infinite is kept even when ok is false, so an overflowing piece
    // reaches parseTime's finiteness check.
    if (!ok && !std::isinf(value))
        return std::nullopt;
    return value;
}

}  // namespace

QString formatTime(double seconds)
{
    // The cap sits well inside the int64 range, so the truncation to std::int64_t below cannot
    // overflow.
    constexpr double kLargest = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 16);
    // Written as !(seconds > 0) so that NaN, which fails every comparison, also becomes 0 along
    // with negatives.
    if (!(seconds > 0) || !std::isfinite(seconds))
        seconds = 0;
    const double clampedSeconds = std::min(seconds, kLargest);
    const auto whole = static_cast<std::int64_t>(std::trunc(clampedSeconds));
    // Example: 65.99 gives whole 65 and tenths 9, printed as "01:05.9". The min keeps the tenths a
    // single digit.
    const auto tenths = std::min<std::int64_t>(static_cast<std::int64_t>((clampedSeconds - whole) * 10), 9);
    const long long h = whole / 3600;
    const long long m = whole % 3600 / 60;
    const long long s = whole % 60;
    if (whole < 3600)
        return QString::asprintf("%02lld:%02lld.%lld", m, s, static_cast<long long>(tenths));
    // Example: 3725.37 gives h 1, m 2, s 5 and tenths 3, printed as "01:02:05.3".
    return QString::asprintf("%02lld:%02lld:%02lld.%lld", h, m, s, static_cast<long long>(tenths));
}

std::optional<double> parseTime(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    std::optional<double> total;
    if (pieces.size() == 1) {
        total = plainNumber(text);
    } else if (pieces.size() == 2 || pieces.size() == 3) {
        double sum = 0;
        double unit = 1;
        // Pieces are read from the last, whose unit is seconds, and the unit is multiplied by 60
        // at each step. So "1:30" gives 30 + 1·60 = 90, and "1:0:0" gives 3600.
        for (qsizetype i = pieces.size() - 1; i >= 0; --i, unit *= 60) {
            const std::optional<double> value = plainNumber(pieces[i]);
            if (!value)
                return std::nullopt;
            sum += *value * unit;
        }
        total = sum;
    }
    // Empty text, or more than three pieces, leaves total empty. Finite pieces can still sum past
    // the double range, which this check also rejects.
    if (!total || !std::isfinite(*total))
        return std::nullopt;
    return total;
}

}  // namespace tv::ui::time_field
