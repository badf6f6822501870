/*
 * Formats a double by printing it with printf at a clamped precision, trimming the ASCII result,
 * and then rebuilding it with the locale's sign, group separator and decimal point. Parsing goes
 * back through the locale and turns away results that are not finite. Typed values and drag values
 * both end in the same range clamp. The functions keep no state.
 */
#include "ui/common/NumberFieldRules.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tv::ui::number_field {

namespace {

// Upper bound on the precision handed to printf. Negative requests become 0 and larger ones become
// 17.
constexpr int kMostDecimalPlaces = 17;

}  // namespace

QString formatValue(double value, int decimalPlaces, const QLocale& locale)
{
    if (!std::isfinite(value))
        return QString::number(value);
    const int places = std::clamp(decimalPlaces, 0, kMostDecimalPlaces);
    char buffer[400];  // the largest double has 309 integer digits
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", places, value);
    // A non-positive length or a truncated print falls back to Qt's plain form rather than
    // building a partial number.
    if (length <= 0 || length >= static_cast<int>(sizeof buffer))
        return QString::number(value);
    QByteArray plain(buffer, length);
    // Trailing zeros are cut only when a point exists, so "100" keeps its zeros. With two places,
    // 2.50 becomes "2.5" and 3.00 becomes "3".
    if (plain.contains('.')) {
        while (plain.endsWith('0'))
            plain.chop(1);
        if (plain.endsWith('.'))
            plain.chop(1);
    }
    // With two places, -0.001 prints "-0.00" and trims to "-0". It is shown as "0" so a value that
    // rounds to zero carries no sign.
    if (plain == "-0")
        plain = "0";
    const bool negative = plain.startsWith('-');
    if (negative)
        plain.remove(0, 1);
    const qsizetype point = plain.indexOf('.');
    const QByteArray whole = point < 0 ? plain : plain.left(point);
    const QByteArray fraction = point < 0 ? QByteArray() : plain.mid(point + 1);
    // Groups of three with the locale's separators (Latin digits).
    QString grouped;
    const QString separator = locale.groupSeparator();
    const bool groups = !(locale.numberOptions() & QLocale::OmitGroupSeparator) && !separator.isEmpty();
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A separator goes before digit i when the digits from i to the end number a multiple of
        // three. For "1234567" that is before indices 1 and 4, giving 1,234,567.
        if (groups && i > 0 && (whole.size() - i) % 3 == 0)
            grouped += separator;
        grouped += QChar::fromLatin1(whole[i]);
    }
    QString text = negative ? locale.negativeSign() + grouped : grouped;
    if (!fraction.isEmpty())
        text += locale.decimalPoint() + QString::fromLatin1(fraction);
    return text;
}

std::optional<double> parseText(const QString& text, const QLocale& locale)
{
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double clampToRange(double value, double lower, double upper)
{
    // The lower bound is checked first, so when lower > upper the result is upper.
    if (value <= lower)
        value = lower;
    if (value > upper)
        value = upper;
    return value;
}

double scrubbedValue(double start, double translation, double sensitivity, double lower, double upper)
{
    return clampToRange(start + translation * sensitivity, lower, upper);
}

}  // namespace tv::ui::number_field
