#include "project/RecoverySnapshotTask.h"

#include "model/SessionRecoveryData.h"
#include "project/ProjectBookmarks.h"
#include "project/SessionRecoveryManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

namespace tv::project {

namespace {
using namespace Qt::Literals::StringLiterals;
}  // namespace

QString snapshotSavedStatus(const model::ProjectData& project)
{
    std::size_t layers = 0;
    if (const auto& timeline = project.stageCompositorTimeline()) {
        for (const auto& track : timeline->tracks)
            layers += track.layers.size();
    }
    return u"[Auto-Recovery] Saved session recovery snapshot (%1 cues, %2 compositor layers)."_s
        .arg(project.items().size())
        .arg(layers);
}

void startRecoverySnapshot(const SnapshotWriter& writer, RecoveryCapture capture, QObject* context,
                           std::function<void(const QString& status)> logStatus, QThreadPool* pool)
{
    QThreadPool* runner = pool != nullptr ? pool : QThreadPool::globalInstance();
    QPointer<QObject> guard(context);
    runner->start([writer, capture = std::move(capture), guard, logStatus = std::move(logStatus)]() mutable {
        model::SessionRecoveryData data;
        data.timestamp = QDateTime::currentDateTimeUtc();
        data.projectData = capture.project.takeProject(capture.bookmarks);
        if (capture.projectURL) {
            data.originalProjectURL = capture.projectURL;
            if (capture.bookmarks) {
                if (auto bookmark = capture.bookmarks->create(*capture.projectURL))
                    data.originalProjectBookmark = std::move(*bookmark);
            }
            data.projectName = QFileInfo(capture.projectURL->fileName()).completeBaseName();
        }
        const model::Result<void> written = writer.write(data, capture.generation);
        const QString status = written ? snapshotSavedStatus(data.projectData)
                                       : u"[Auto-Recovery] Failed to save recovery snapshot: "_s + written.error();
        // Posted to the application object, which outlives every context;
        // the guard is checked there, on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, logStatus, status] {
                if (guard && logStatus)
                    logStatus(status);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace tv::project
