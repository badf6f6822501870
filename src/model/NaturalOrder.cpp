/*
 * Orders names as a file browser does, walking both strings side by side: a run of digits in each
 * is compared by numeric value as one unit, any other pair of characters one at a time ignoring
 * case, and when one string runs out first the shorter comes first.
 */
#include "model/NaturalOrder.h"

namespace tv::model {

namespace {

// Compares two runs of ASCII digits by value: leading zeros ignored, then
// the longer run is larger, then digit by digit.
int compareDigitRuns(QStringView a, QStringView b)
{
    // Leading zeros go but one digit always stays, so "007" becomes "7" and "000" becomes "0".
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    // Trimmed lengths decide first: "9" against "10" gives lengths 1 and 2, so -1.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Equal lengths compare digit by digit: "12" against "19" is negative; the value is not
    // limited to -1 or 1.
    return a.compare(b);
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

}  // namespace

int compareNaturally(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        // Both at a digit: in "Clip 2" against "Clip 10" the runs "2" and "10" are taken whole at
        // index 5, so "Clip 2" comes first.
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && isDigit(a[ei]))
                ++ei;
            while (ej < b.size() && isDigit(b[ej]))
                ++ej;
            // Equal runs such as "07" and "7" tie, so i and j move past runs of different lengths
            // and the walk continues.
            if (const int order = compareDigitRuns(QStringView(a).mid(i, ei - i), QStringView(b).mid(j, ej - j)))
                return order;
            i = ei;
            j = ej;
            continue;
        }
        // One character from each side, case ignored, with the result narrowed to -1 or 1.
        if (const int order = QStringView(a).mid(i, 1).compare(QStringView(b).mid(j, 1), Qt::CaseInsensitive))
            return order < 0 ? -1 : 1;
        ++i;
        ++j;
    }
    // One string is a prefix of the other: "Clip" against "Clip 2" gives -1, and "Clip 07" against
    // "Clip 7" gives 0.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

}  // namespace tv::model
