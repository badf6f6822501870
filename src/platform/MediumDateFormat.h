#pragma once
// The medium date style, which QLocale lacks: the locale's short date
// format with the month as its abbreviated name and a four-digit year
// ("M/d/yy" becomes "MMM/d/yyyy", "dd.MM.yy" becomes "dd.MMM.yyyy").
// Quoted literal text in the format is left alone. Any thread.

#include <QString>

class QDateTime;
class QLocale;

namespace tv::platform {

// The medium date format of `locale`, in QLocale's format syntax.
[[nodiscard]] QString mediumDateFormat(const QLocale& locale);
// `moment` in its own time zone, as the medium date, a space and the
// locale's short time.
[[nodiscard]] QString formatMediumDateShortTime(const QDateTime& moment, const QLocale& locale);

}  // namespace tv::platform
