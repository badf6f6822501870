/*
 * Reports a failed render of one destination: it builds a title from the sink name and a message
 * naming the destination and the count of consecutive failures, then logs it as a warning on the
 * error manager's thread.
 */
#include "output/DestinationFallbackTracker.h"

#include "diagnostics/ErrorManager.h"

#include <QMetaObject>
#include <QPointer>

namespace tv::output::detail {

void postRenderPipelineFailure(diagnostics::ErrorManager* manager, const QString& sinkName,
                               const QString& destinationName, qint64 failures)
{
    // A null manager falls back to the shared one.
    diagnostics::ErrorManager* target = manager != nullptr ? manager : &diagnostics::ErrorManager::shared();
    const QString title = sinkName + QStringLiteral(" Render Pipeline Failure");
    const QString message = QStringLiteral("StageRegion failed to render for '") + destinationName
                            + QStringLiteral("' (") + QString::number(failures)
                            + QStringLiteral(" consecutive frames). Re-emitting last good frame or dropping.");
    // The call is queued, so any thread may report; the QPointer skips the log if the manager is
    // destroyed before the call runs.
    QMetaObject::invokeMethod(
        target,
        [guard = QPointer<diagnostics::ErrorManager>(target), title, message] {
            if (guard)
                guard->log(diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::renderPipelineFailure,
                           title, message);
        },
        Qt::QueuedConnection);
}

}  // namespace tv::output::detail
