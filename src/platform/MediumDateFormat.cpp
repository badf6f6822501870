/*
 * Builds the medium date format from the locale's short date format, turning each unquoted run of
 * M into MMM and each run of y into yyyy, and joins it with the short time format for display.
 */
#include "platform/MediumDateFormat.h"

#include <QDateTime>
#include <QLocale>

namespace tv::platform {

namespace {

// Replaces each run of `field` (outside quotes) by `replacement`.
QString replaceRuns(const QString& format, QChar field, const QString& replacement)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        // A doubled quote, a literal quote in QLocale's syntax, toggles twice and leaves the
        // quoted state as it was.
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (!quoted && c == field) {
            qsizetype end = i;
            // The whole run is replaced, so "M" and "MM" both become "MMM" and "yy" becomes
            // "yyyy".
            while (end < format.size() && format.at(end) == field)
                ++end;
            out += replacement;
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace

QString mediumDateFormat(const QLocale& locale)
{
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    return replaceRuns(replaceRuns(shortFormat, u'M', QStringLiteral("MMM")), u'y', QStringLiteral("yyyy"));
}

QString formatMediumDateShortTime(const QDateTime& moment, const QLocale& locale)
{
    return locale.toString(moment, mediumDateFormat(locale) + u' ' + locale.timeFormat(QLocale::ShortFormat));
}

}  // namespace tv::platform
