#include "output/DisplayNumber.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tv;
using output::ScreenIdentity;

TEST(DisplayNumber, StableNonZeroAndKnownValue)
{
    const ScreenIdentity xvfb{QStringLiteral("screen"), {}, {}};
    const quint32 first = output::displayNumber(xvfb, 1);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(output::displayNumber(xvfb, 1), first);
    // The FNV-1a value of "screen\x1f\x1f", fixed so stored bindings keep
    // their meaning across releases.
    EXPECT_EQ(first, 0xEB46EF0Fu);
}

TEST(DisplayNumber, NamesakesAreToldApartByOrderAndTheFirstKeepsItsNumber)
{
    const ScreenIdentity xvfb{QStringLiteral("screen"), {}, {}};
    const QList<quint32> two = output::displayNumbers({xvfb, xvfb});
    ASSERT_EQ(two.size(), 2);
    EXPECT_NE(two[0], two[1]);
    EXPECT_EQ(two[0], output::displayNumber(xvfb, 1));
    EXPECT_EQ(two[1], output::displayNumber(xvfb, 2));
    const QList<quint32> one = output::displayNumbers({xvfb});
    EXPECT_EQ(one[0], two[0]);
}

TEST(DisplayNumber, FieldsDoNotRunIntoEachOther)
{
    const QList<ScreenIdentity> screens{
        {QStringLiteral("ab"), QStringLiteral("c"), {}},
        {QStringLiteral("a"), QStringLiteral("bc"), {}},
        {QStringLiteral("a"), {}, QStringLiteral("bc")},
        {QStringLiteral("DELL U2720Q"), QStringLiteral("Dell"), QStringLiteral("1")},
        {QStringLiteral("DELL U2720Q"), QStringLiteral("Dell"), QStringLiteral("2")},
    };
    const QList<quint32> numbers = output::displayNumbers(screens);
    const QSet<quint32> distinct(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), screens.size());
    EXPECT_FALSE(distinct.contains(0u));
    // A screen's number does not depend on the screens listed before it.
    for (qsizetype i = 0; i < screens.size(); ++i)
        EXPECT_EQ(numbers[i], output::displayNumber(screens[i], 1)) << i;
}
