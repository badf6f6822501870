/*
 * Checks formatMediumDateShortTime in three locales: the text must start with the locale's day,
 * abbreviated month and four-digit year in that locale's order, followed by a space, and end with
 * the locale's own short time.
 */
#include "platform/MediumDateFormat.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <string>

namespace tv::platform {
namespace {

TEST(MediumDateFormat, AbbreviatedMonthAndFourDigitYearInEachLocalesOrder)
{
    const QDateTime moment(QDate(2026, 3, 7), QTime(14, 5), Qt::UTC);
    const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    // The German expectation takes its month abbreviation from the locale itself, so the case
    // holds whatever short name the locale data gives March; the US and British cases spell "Mar"
    // out.
    const struct {
        QLocale locale;
        std::string expectedDate;
    } cases[] = {
        {usEnglish, "Mar/7/2026"},
        {german, "07." + german.monthName(3, QLocale::ShortFormat).toStdString() + ".2026"},
        {british, "07/Mar/2026"},
    };
    for (const auto& c : cases) {
        const QString text = formatMediumDateShortTime(moment, c.locale);
        EXPECT_TRUE(text.startsWith(QString::fromStdString(c.expectedDate) + u' '))
            << c.locale.name().toStdString() << ": " << text.toStdString();
        // Only the two ends are checked, so whatever the formatter puts between the space after
        // the date and the time is left open.
        EXPECT_TRUE(text.endsWith(c.locale.toString(moment.time(), QLocale::ShortFormat)))
            << c.locale.name().toStdString() << ": " << text.toStdString();
    }
}

}  // namespace
}  // namespace tv::platform
