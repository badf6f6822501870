#include "diagnostics/FailureLog.h"

#include <QLoggingCategory>

namespace tv::diagnostics {

FailureLog::FailureLog(const QLoggingCategory& category, QString prefix)
    : category_(category), prefix_(std::move(prefix))
{
}

void FailureLog::note(const QString& failure)
{
    std::lock_guard guard(lock_);
    if (failure == last_)
        return;
    last_ = failure;
    if (!failure.isEmpty())
        qCWarning(category_, "%s", qUtf8Printable(prefix_ + failure));
}

}  // namespace tv::diagnostics
