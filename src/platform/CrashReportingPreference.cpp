#include "platform/CrashReportingPreference.h"

#include "platform/CrashReportSink.h"
#include "platform/UserDefaults.h"

#include <QString>

namespace tv::platform {

CrashReportingPreference::CrashReportingPreference()
    : CrashReportingPreference(UserDefaults::standard(), CrashReportSink::shared())
{
}

CrashReportingPreference::CrashReportingPreference(UserDefaults& defaults, CrashReportSink& sink)
    : defaults_(defaults), sink_(sink)
{
}

bool CrashReportingPreference::isEnabled() const
{
    return defaults_.boolValue(QString::fromUtf8(kDefaultsKey)).value_or(false);
}

model::Result<void> CrashReportingPreference::setEnabled(bool enabled)
{
    auto stored = defaults_.setBool(QString::fromUtf8(kDefaultsKey), enabled);
    apply(enabled);
    return stored;
}

void CrashReportingPreference::applyStoredSetting() { apply(isEnabled()); }

void CrashReportingPreference::apply(bool enabled)
{
    // Collection stops before the spool is emptied, so that nothing recorded
    // by another thread in between survives the switch-off.
    sink_.setCollectionEnabled(enabled);
    if (!enabled)
        sink_.deleteUnsentReports();
}

}  // namespace tv::platform
