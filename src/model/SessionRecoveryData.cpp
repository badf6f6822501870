/*
 * Compares two recovery snapshots loosely. Timestamps must be both invalid, or both valid and
 * within the tolerance, and the project data counts only by its number of items.
 */
#include "model/SessionRecoveryData.h"

#include <cmath>

namespace tv::model {

bool operator==(const SessionRecoveryData& a, const SessionRecoveryData& b)
{
    if (a.version != b.version || a.timestamp.isValid() != b.timestamp.isValid())
        return false;
    if (a.timestamp.isValid()) {
        // msecsTo gives whole milliseconds, so with the 0.001 s tolerance only timestamps in the
        // same millisecond compare equal.
        const double apart = static_cast<double>(std::llabs(a.timestamp.msecsTo(b.timestamp))) / 1000.0;
        if (apart >= SessionRecoveryData::kTimestampTolerance)
            return false;
    }
    return a.originalProjectURL == b.originalProjectURL && a.originalProjectBookmark == b.originalProjectBookmark &&
           a.projectName == b.projectName && a.projectData.items().size() == b.projectData.items().size();
}

}  // namespace tv::model
