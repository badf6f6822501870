/*
 * Parses a whole text as a signed 64-bit decimal digit by digit. It returns none for an empty
 * text, a lone sign, any non-digit or any overflow.
 */
#include "model/StrictInteger.h"

namespace tv::model {

std::optional<qint64> parseStrictInteger(QStringView text)
{
    qsizetype pos = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        pos = 1;
    }
    // An empty text or a lone sign has no digits, so it is refused.
    if (pos == text.size())
        return std::nullopt;
    // Accumulate towards the sign so that the minimum value is reachable.
    qint64 value = 0;
    for (; pos < text.size(); ++pos) {
        const char16_t c = text[pos].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        if (__builtin_mul_overflow(value, qint64{10}, &value))
            return std::nullopt;
        // For "-9223372036854775808" the last step subtracts 8 from -9223372036854775800 and lands
        // exactly on the minimum. Adding 8 instead would overflow at 9223372036854775808.
        if (negative ? __builtin_sub_overflow(value, qint64{digit}, &value)
                     : __builtin_add_overflow(value, qint64{digit}, &value))
            return std::nullopt;
    }
    return value;
}

}  // namespace tv::model
