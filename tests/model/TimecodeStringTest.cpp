/*
 * Checks timecodeString's text for a count of seconds: two-digit hours, minutes and seconds, where
 * the hours widen past 99, plus hundredths cut off rather than rounded, so 3725.678 s, which is 1
 * h 2 min 5.678 s, reads 01:02:05.67, and 59.999 reads 00:00:59.99 instead of rolling over to a
 * minute.
 */
#include "model/TimecodeString.h"

#include <gtest/gtest.h>

#include <limits>

using tv::model::timecodeString;

TEST(TimecodeString, FormatsHoursMinutesSecondsAndTruncatedHundredths)
{
    struct Case {
        double seconds;
        const char* expected;
    };
    const Case cases[] = {
        {0.0, "00:00:00.00"},
        {59.999, "00:00:59.99"},
        {3600.0, "01:00:00.00"},
        {3725.678, "01:02:05.67"},
        {0.999, "00:00:00.99"},
        {359999.5, "99:59:59.50"},
        {360000.0, "100:00:00.00"},
        // Negative and non-finite playheads read as 0.
        {-0.5, "00:00:00.00"},
        {-1e300, "00:00:00.00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00.00"},
        {std::numeric_limits<double>::infinity(), "00:00:00.00"},
        {-std::numeric_limits<double>::infinity(), "00:00:00.00"},
        // Beyond 2^63 s the whole seconds do not fit in 64 bits: the largest reads.
        {1e300, "2562047788015215:30:07.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timecodeString(c.seconds).toStdString(), c.expected) << c.seconds;
}
