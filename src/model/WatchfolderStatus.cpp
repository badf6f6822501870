/*
 * Builds the status line for a watch-folder state by switching on its kind. The in-progress kinds
 * quote the file name, and the offline and error kinds append their text.
 */
#include "model/WatchfolderStatus.h"

namespace tv::model {

QString WatchfolderStatus::displayText() const
{
    switch (kind) {
    case Kind::idle:
        return QStringLiteral("Idle");
    case Kind::monitoring:
        return QStringLiteral("Active & Monitoring");
    case Kind::scanning:
        return QStringLiteral("Scanning directory...");
    case Kind::fileStabilizing:
        // A file "clip.mov" reads "Stabilizing 'clip.mov' (verifying copy completion)...".
        return QStringLiteral("Stabilizing '") + text + QStringLiteral("' (verifying copy completion)...");
    case Kind::ingesting:
        return QStringLiteral("Ingesting '") + text + QStringLiteral("'...");
    case Kind::offline:
        return QStringLiteral("Offline: ") + text;
    case Kind::error:
        return QStringLiteral("Error: ") + text;
    }
    // Reached only if kind holds a value outside its enumerators; the line is then empty.
    return {};
}

}  // namespace tv::model
